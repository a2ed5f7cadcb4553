// Project files in the wizard: the recent-project, go-to-page, save and
// preferences dialogs; loading, saving and the recent list; the start-up
// project; the walk to a chosen page; and the round trip of a saved export
// started again at once from its project file, against the recorded 2008 R2
// catalog with the rows of the sample SQLite file.

#include "AppTestSupport.h"

#include "app/DataFormatFrame.h"
#include "app/ExportDialogs.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "app/PreferencesDlg.h"
#include "app/ProjectDialogs.h"
#include "app/SelectObjectsFm.h"
#include "app/ExportClassFactory.h"
#include "ui/MruComboBox.h"
#include "ui/WizardInfoPanel.h"
#include "app/cxDualList.h"
#include "engine/CoreDataWriter.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/StringList.h"
#include "platform/sys/SysUtils.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextEdit>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace apptest;
namespace fs = std::filesystem;

// A project file the recorded server can answer: two tables of Sales.
std::string WriteSampleProject(const std::string& file, const std::string& folder, const std::string& host) {
    // Returns the path it was given, so a call can stand inside another one, as in
    // ReadFile(WriteSampleProject(...)). UseSpecAuth is true and no login or password is set; the
    // damage test at the end turns it off when it adds both.
    TProjectInfo p;
    p.DatabaseConnection().SetConnectionKind(3);
    p.DatabaseConnection().Host = host;
    p.DatabaseConnection().DBName = "Sales";
    p.DatabaseConnection().UseSpecAuth = true;
    // The type code is set before RecreateExportOptions, so the options are made for CSV. The file
    // names follow the table names, which gives the "dbo.orders  ->  dbo.orders.csv" lines that
    // later tests look for.
    p.SetExportTypeCode(TExportTypeCode::CSV);
    p.RecreateExportOptions();
    p.ExportDir = folder;
    for (const char* name : {"dbo.customers", "dbo.orders"}) {
        TExportedObjectInfo* o = p.ExportTables().Add();
        o->TableName = name;
        o->ObjType = eotTable;
        o->FileName = std::string(name) + ".csv";
    }
    p.SaveToFile(file);
    return file;
}

int FileMode(const std::string& file) {
    // The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600. A failed
    // stat gives -1, which no real mode can equal, so a missing file fails the comparison instead
    // of passing by chance.
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A wizard in surroundings of its own. Members are built in the order they are declared and
// destroyed in reverse, so the private configuration, the scripted dialogs and the recorded server
// exist before the wizard and outlive it. The constructor body hands over the command line before
// Initialize. It does not show the window, so a test can still change options and queue answers
// before calling show.
struct Wizard {
    explicit Wizard(std::vector<std::string> arguments = {}) {
        wizard = std::make_unique<TfmMsExportWizard>(server.Factory());
        wizard->SetCommandLine(arguments);
        wizard->Initialize();
    }
    TScriptedUi& Ui() { return scope.Ui(); }
    TExportOptions& Options() { return *wizard->GetOptions(); }

    TPrivateConfig config;
    testsupport::TempDir dir;
    TUiScope scope;
    TRecordedServer server;
    std::unique_ptr<TfmMsExportWizard> wizard;
};

// Copies the list into a vector, so that a whole list, order included, can be compared in one
// expectation.
std::vector<std::string> Recent(const TBaseOptions& options) {
    std::vector<std::string> list;
    for (int i = 0; i < options.RecentProjects.Count(); ++i)
        list.push_back(options.RecentProjects[i]);
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// The dialogs

TEST(GotoPageDialog, ThreePagesGiveHeight298AndOkWaitsForAChoice) {
    TUiScope scope;
    // Three entries, so the page index returned at the end runs from 0 to 2, and the last button
    // stands for index 2.
    const std::vector<std::string> pages{"Step 2. Source Database", "Step 3. Export type",
                                         "Start export process immediately"};
    scope.Ui().ExpectDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmGotoWizardPage&>(d);
        EXPECT_EQ(d.windowTitle().toStdString(), "Go to Wizard Page");
        EXPECT_EQ(d.height(), 298);
        ASSERT_EQ(dialog.Buttons().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // The buttons are stacked 30 pixels apart, starting at 8: their tops are 8, 38 and 68.
            EXPECT_EQ(dialog.Buttons()[i]->geometry().top(), 8 + 30 * i);
            EXPECT_EQ(dialog.Buttons()[i]->geometry().left(), 16);
            EXPECT_FALSE(dialog.Buttons()[i]->isChecked());
        }
        EXPECT_NE(dialog.ProjectLoadedLabel()->text().toStdString().find(
                      "Project file sales.xml has been successfully loaded."),
                  std::string::npos);
        EXPECT_FALSE(dialog.DontShowAgainBox()->isVisibleTo(&d));
        // No button is checked at first, so there is no page to return yet; clicking one is what
        // enables OK.
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        dialog.Buttons()[2]->click();
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.OkButton()->click();
    });
    // Both results start with values the dialog must overwrite: -5 is not an index of a page, and
    // the flag is true while the hidden box can only give false. An untouched variable would
    // therefore fail the checks below.
    int page = -5;
    bool dontShowAgain = true;
    EXPECT_TRUE(ShowGotoWizardPageDialog("sales.xml", pages, page, dontShowAgain));
    EXPECT_EQ(page, 2);
    EXPECT_FALSE(dontShowAgain);

    // Cancelling after a click has to discard the choice: page comes back as -1 and not 1, and the
    // flag is written on this path too.
    scope.Ui().ExpectDialog([](QDialog& d) {
        dynamic_cast<TfmGotoWizardPage&>(d).Buttons()[1]->click();
        d.reject();
    });
    dontShowAgain = true;
    EXPECT_FALSE(ShowGotoWizardPageDialog("sales.xml", pages, page, dontShowAgain));
    EXPECT_EQ(page, -1);
    EXPECT_FALSE(dontShowAgain);
}

namespace {

// One way of leaving the dialog, with what the caller must get back. The browse row comes first in
// the list, so Row is one more than the index in the recent list: Row 1 with Ok gives FileRow 0.
struct SelectCase {
    const char* Name;
    int Row;          // focused row: 0 the browse row, 1.. the recent files
    bool Ok;
    bool Tick;        // "Don't show this dialog again"
    bool Result;
    bool Browse;
    int FileRow;      // the recent file returned, -1: none
};

class SelectProjectDialog : public ::testing::TestWithParam<SelectCase> {};

}  // namespace

TEST_P(SelectProjectDialog, ReturnsTheChosenRowAndAlwaysTheCheckBox) {
    const SelectCase& c = GetParam();
    TUiScope scope;
    // The dialog is given the factory, as in the summary test below, although these cases check
    // just the returned choice.
    TExportClassFactory factory;
    TStringList recent;
    recent.Add("/no/such/a.xml");
    recent.Add("More Files...");  // a file of that name counts as the browse row
    // The handler is queued first because the Show function below does not return until the dialog
    // has been closed. It focuses a row, sets the box, and then leaves by the button the case asks
    // for.
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSelectProject&>(d);
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(c.Row));
        dialog.DontShowAgainBox()->setChecked(c.Tick);
        if (c.Ok)
            dialog.OkButton()->click();
        else
            dialog.CancelButton()->click();
    });
    // Each result starts out wrong on purpose. In the RecentFile case Browse is false and Tick is
    // true, so browse starts true and dontShowAgain starts false, and both must be written to
    // pass.
    std::string file = "left over";
    bool browse = !c.Browse, dontShowAgain = !c.Tick;
    EXPECT_EQ(ShowSelectProjectDialog(factory, recent, file, browse, dontShowAgain), c.Result);
    EXPECT_EQ(browse, c.Browse);
    EXPECT_EQ(dontShowAgain, c.Tick);
    // The file is emptied on cancel and for the browse row, so "left over" must not survive in any
    // case.
    EXPECT_EQ(file, c.FileRow < 0 ? std::string() : recent[c.FileRow]);
}

// Name becomes part of the generated test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectProjectDialog,
    ::testing::Values(SelectCase{"BrowseRow", 0, true, false, true, true, -1},
                      SelectCase{"RecentFile", 1, true, true, true, false, 0},
                      SelectCase{"FileNamedLikeTheBrowseRow", 2, true, false, true, true, -1},
                      SelectCase{"CancelKeepsTheCheckBox", 1, false, true, false, false, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

// The dialog is filled and examined without being run, so no scripted answer is needed. Changing
// the current item is what refreshes the summary and the OK button.
TEST(SelectProjectDialog, OpensOnMoreFilesAndSummarisesTheFocusedFile) {
    TPrivateConfig config;
    TUiScope scope;
    testsupport::TempDir dir;
    const std::string good = WriteSampleProject(dir.file("good.xml"), "/out", "db1");
    const std::string broken = dir.file("broken.xml");
    // The first 120 characters leave the XML unclosed, so reading the summary of this file has to
    // fail.
    testsupport::WriteFile(broken, testsupport::ReadFile(good).substr(0, 120));
    TExportClassFactory factory;
    TfmSelectProject dialog(factory);
    TStringList recent;
    recent.Add(good);
    recent.Add(broken);
    dialog.Fill(recent);
    // Two recent files and the browse row make three rows. The browse row is at index 0, the good
    // file at 1 and the broken one at 2.
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.FocusedText(), "More Files...");
    EXPECT_EQ(dialog.Summary()->toPlainText().toStdString(), "    Browse for existing Project files");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
    const QString text = dialog.Summary()->toPlainText();
    EXPECT_TRUE(text.startsWith("Source database\n    Connection type: SQL Server\n    Host: db1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\nExported objects\n    dbo.customers  ->  dbo.customers.csv")) << text.toStdString();
    // The first block is the heading "Source database" and the next one is its first indented
    // line, so the pair checks that bold is switched off again after a heading.
    QTextBlock first = dialog.Summary()->document()->firstBlock();
    EXPECT_TRUE(first.begin().fragment().charFormat().font().bold()) << "headings are bold";
    EXPECT_FALSE(first.next().begin().fragment().charFormat().font().bold());

    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(2));
    // The error of a file that cannot be read appears inside the summary, as its last block, and
    // not in a message box: none is queued here.
    QTextBlock error = dialog.Summary()->document()->lastBlock();
    EXPECT_NE(error.text().toStdString().find("broken.xml"), std::string::npos) << error.text().toStdString();
    EXPECT_EQ(error.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));

    // With no row focused there is nothing to open, so OK must go off.
    dialog.List()->setCurrentItem(nullptr);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

namespace {

// Routine selects how the save callback behaves: it returns true, returns false, or throws. Tick
// is the state of the "don't show again" box, and Result is what Execute must return.
struct SaveCase {
    const char* Name;
    enum { Saves, WritesNothing, Throws } Routine;
    bool Tick;
    bool Result;
};

class SaveProjectDialog : public ::testing::TestWithParam<SaveCase> {};

}  // namespace

// The save routine runs while the dialog is still open, from the click on OK. When it returns
// true, the dialog closes and the name and the switch are written back. When it returns false or
// throws, a message appears, the dialog stays, and the caller's values are left alone.
TEST_P(SaveProjectDialog, SavesFirstAndClosesOnlyWhenTheFileWasWritten) {
    const SaveCase& c = GetParam();
    TPrivateConfig config;
    TUiScope scope;
    TBaseOptions options("");
    options.AskSaveProject = true;
    std::vector<std::string> calls;
    // Records each name it is called with, so the check on calls shows both that saving was tried
    // once and which name was passed.
    auto routine = [&](const std::string& name) {
        calls.push_back(name);
        if (c.Routine == SaveCase::Throws)
            throw Exception("Cannot create the folder \"/x\".");
        return c.Routine == SaveCase::Saves;
    };
    bool stayedOpen = false;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSaveProjectDialog&>(d);
        EXPECT_EQ(d.windowTitle().toStdString(), "Save Current Project");
        EXPECT_EQ(dialog.OkButton()->text().toStdString(), "&Save");
        EXPECT_TRUE(dialog.ShortcutBox()->isVisibleTo(&d));
        EXPECT_TRUE(dialog.ScheduleBox()->isVisibleTo(&d));
        EXPECT_FALSE(dialog.ShortcutBox()->isChecked());
        EXPECT_FALSE(dialog.ScheduleBox()->isChecked());
        EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), "/p/Project1.xml");
        // Three blanks count as no name. The next text has blanks around a real name, which must
        // arrive in the routine without them.
        dialog.FileNameEdit()->setText("   ");
        EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "a name of blanks";
        dialog.FileNameEdit()->setText("  /p/sales.xml  ");
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.DontShowAgainBox()->setChecked(c.Tick);
        // The click returns after the routine has run and any message has been answered, so the
        // state read next is final. A dialog still visible with result 0 was not closed; it must
        // be cancelled here, or Execute would go on waiting.
        dialog.OkButton()->click();
        stayedOpen = d.isVisible() && d.result() == 0;
        if (stayedOpen)
            dialog.CancelButton()->click();
    });
    // Queued after the dialog, since the message comes up from within the dialog's handler. The
    // successful cases queue no message.
    if (c.Routine == SaveCase::WritesNothing)
        scope.Ui().ExpectMessage("The project has not been saved.");
    if (c.Routine == SaveCase::Throws)
        scope.Ui().ExpectMessage("Cannot create the folder \"/x\".\r\n\r\nThe project has not been saved.");
    std::string file = "/p/Project1.xml";
    EXPECT_EQ(TfmSaveProjectDialog::Execute(file, options, routine), c.Result);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    EXPECT_EQ(calls, std::vector<std::string>{"/p/sales.xml"}) << "trimmed";
    EXPECT_EQ(stayedOpen, !c.Result);
    // The name is handed back after a successful save, in its trimmed form. Otherwise the caller
    // keeps the name it proposed.
    EXPECT_EQ(file, c.Result ? "/p/sales.xml" : "/p/Project1.xml");
    // Ticked and saved turns the switch off. In the SaveFailed case the box is ticked too, but
    // Result is false, so AskSaveProject stays true.
    EXPECT_EQ(options.AskSaveProject, !(c.Result && c.Tick)) << "written only on Save";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveProjectDialog,
                         ::testing::Values(SaveCase{"Saved", SaveCase::Saves, false, true},
                                           SaveCase{"SavedDoNotShowAgain", SaveCase::Saves, true, true},
                                           SaveCase{"NothingWritten", SaveCase::WritesNothing, true, false},
                                           SaveCase{"SaveFailed", SaveCase::Throws, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Preferences, CancelChangesNothingAndOkWritesTheFourSwitches) {
    TPrivateConfig config;
    TUiScope scope;
    TExportOptions options;
    // Neighbouring switches start with opposite values, so a box tied to its neighbour's option
    // would show up at once.
    options.ConfirmExit = true;
    options.LoadProjectMessage = false;
    options.AskSaveProject = true;
    options.AskLoadProject = false;
    // Used for both rounds. It first checks that the boxes show the stored options and then
    // toggles all four. In the second round those checks also confirm that the cancelled first
    // round left the options as they were.
    auto flip = [](QDialog& d) {
        auto& dialog = dynamic_cast<TfmOptions&>(d);
        EXPECT_EQ(d.windowTitle().toStdString(), "Options");
        EXPECT_TRUE(dialog.ConfirmExitBox()->isChecked());
        EXPECT_FALSE(dialog.ShowProjectLoadedBox()->isChecked());
        EXPECT_TRUE(dialog.AskSaveProjectBox()->isChecked());
        EXPECT_FALSE(dialog.AskLoadProjectBox()->isChecked());
        for (QCheckBox* b : {dialog.ConfirmExitBox(), dialog.ShowProjectLoadedBox(), dialog.AskSaveProjectBox(),
                             dialog.AskLoadProjectBox()})
            b->toggle();
    };
    scope.Ui().ExpectDialog([&](QDialog& d) {
        flip(d);
        dynamic_cast<TfmOptions&>(d).CancelButton()->click();
    });
    EXPECT_FALSE(ShowOptionsDialog(options));
    EXPECT_TRUE(options.ConfirmExit);
    EXPECT_FALSE(options.LoadProjectMessage);

    scope.Ui().ExpectDialog([&](QDialog& d) {
        flip(d);
        dynamic_cast<TfmOptions&>(d).OkButton()->click();
    });
    EXPECT_TRUE(ShowOptionsDialog(options));
    options.Save();
    // The saved configuration is read back by Python's XML parser rather than by the code that
    // wrote it. The script prints the stored text as it is, so the expected line also fixes the
    // spelling "True" and "False". The values are the reverse of the four set at the start.
    testsupport::CommandResult py = testsupport::RunPython(R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(' '.join(root.find(n).text for n in ('ConfirmExit', 'LoadProjectMessage', 'AskSaveProject', 'AskLoadProject')))
)", {config.ConfigFile()});
    EXPECT_EQ(py.out, "False True False True\n");
}

// ---------------------------------------------------------------------------
// Loading, saving and the recent list

TEST(ProjectFiles, AFirstArgumentWithADashIsNoProjectAndTheRecentDialogOpens) {
    // The first argument decides: with "-x" in front, the file name after it is not taken as a
    // project either.
    Wizard w({"-x", "ignored.xml"});
    // The options are changed after Initialize but before show, because the start-up dialog comes
    // with the showing of the window.
    w.Options().AskLoadProject = true;
    w.Options().RecentProjects.Add(w.dir.file("a.xml"));
    w.Ui().ExpectDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Open an existing Project file");
        d.reject();
    });
    w.wizard->show();
    // Waited for, as the dialog need not have opened by the time show returns.
    EXPECT_TRUE(WaitFor([&] { return w.Ui().AllAnswered(); }));
    EXPECT_EQ(w.wizard->StartupProjectFile(), "");
    EXPECT_TRUE(w.Options().AskLoadProject);
}

// With an empty recent list there is no project to choose from, so the load action goes straight
// to the file dialog. No recent-project dialog is queued, and the start-up switch has no box to
// change it.
TEST(ProjectFiles, WithoutRecentProjectsLoadGoesToTheFileDialogAndKeepsAskLoadProject) {
    Wizard w;
    const std::string file = WriteSampleProject(w.dir.file("sales.xml"), w.dir.file("out"), "db7");
    w.Options().AskLoadProject = false;
    // Turned off so that loading does not end in the go-to-page dialog, for which no answer is
    // queued.
    w.Options().LoadProjectMessage = false;
    w.Ui().ExpectOpenFile("Open Tarnwick Project File", file);
    w.wizard->LoadProjectAction()->trigger();
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    EXPECT_FALSE(w.Options().AskLoadProject) << "the user's switch stays as it was";
    EXPECT_EQ(w.wizard->ConnectFrame()->ServerEdit()->currentText().toStdString(), "db7");
    EXPECT_EQ(w.wizard->Pages().GetExportFolder(), w.dir.file("out"));
    // Loading fills the pages but does not move to another one.
    EXPECT_EQ(w.wizard->ActivePageIndex(), TfmExportWizard::piSourceDatabase);
    EXPECT_EQ(w.Options().ProjectDirectory, w.dir.path().string());

    // Loaded twice (the second time from the menu) it is listed once, on top.
    const std::string other = WriteSampleProject(w.dir.file("other.xml"), w.dir.file("out"), "db8");
    w.wizard->LoadProject(other);
    // The newest load comes first, so the file loaded earlier is now second. Action 1 of the menu
    // therefore loads it again, and the list turns from other, file into file, other without
    // growing.
    EXPECT_EQ(Recent(w.Options()), (std::vector<std::string>{other, file}));
    w.wizard->FillRecentProjectsMenu();
    ASSERT_EQ(w.wizard->RecentProjectsMenu()->actions().size(), 2);
    w.wizard->RecentProjectsMenu()->actions().at(1)->trigger();
    EXPECT_EQ(Recent(w.Options()), (std::vector<std::string>{file, other}));
    EXPECT_EQ(w.wizard->ConnectFrame()->ServerEdit()->currentText().toStdString(), "db7");
}

// The recent-project dialog shows the start-up switch as the user left it;
// cancelling it from Options > Load changes nothing, and only its box
// turns the switch.
TEST(ProjectFiles, LoadFromTheMenuKeepsTheStartUpSwitchAsTheUserLeftIt) {
    Wizard w;
    // One entry is enough to bring up the recent-project dialog instead of the file dialog. The
    // file need not exist, as every dialog here is cancelled.
    w.Options().RecentProjects.Add(w.dir.file("a.xml"));
    // Run with both values, since a check with one alone would also pass if the dialog always set
    // the switch to that value.
    for (bool ask : {false, true}) {
        w.Options().AskLoadProject = ask;
        w.Ui().ExpectDialog([ask](QDialog& d) {
            auto& dialog = dynamic_cast<TfmSelectProject&>(d);
            // The box says the opposite of the option: with AskLoadProject false it must appear
            // ticked.
            EXPECT_EQ(dialog.DontShowAgainBox()->isChecked(), !ask);
            dialog.CancelButton()->click();
        });
        w.wizard->LoadProjectAction()->trigger();
        EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
        EXPECT_EQ(w.Options().AskLoadProject, ask);
    }
    // The loop leaves the switch true, so the change to false below must come from ticking the
    // box, and it takes effect although the dialog is cancelled.
    w.Ui().ExpectDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSelectProject&>(d);
        dialog.DontShowAgainBox()->setChecked(true);
        dialog.CancelButton()->click();
    });
    w.wizard->LoadProjectAction()->trigger();
    EXPECT_FALSE(w.Options().AskLoadProject) << "the box answers for the switch";
}

// A session that begins without recent projects offers the project it
// loads as soon as the Options menu opens again.
TEST(ProjectFiles, TheRecentMenuOffersAProjectLoadedInASessionThatBeganWithNone) {
    Wizard w;
    w.wizard->show();
    w.Options().LoadProjectMessage = false;
    QMenu* menu = w.wizard->MainMenu();
    // The test does not call FillRecentProjectsMenu itself: opening the main menu has to fill the
    // submenu. That is why the menu is opened once before the load and once after it.
    menu->popup(w.wizard->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(w.wizard->RecentProjectsMenu()->actions().isEmpty());
    menu->hide();
    const std::string file = WriteSampleProject(w.dir.file("sales.xml"), w.dir.file("out"), "db7");
    w.wizard->LoadProject(file);
    menu->popup(w.wizard->mapToGlobal(QPoint(10, 10)));
    ASSERT_EQ(w.wizard->RecentProjectsMenu()->actions().size(), 1);
    EXPECT_EQ(w.wizard->RecentProjectsMenu()->actions().at(0)->text().toStdString(), file);
    menu->hide();
}

// Under a real X server, with the pointer moved by real X input: the
// item is disabled while the list is empty, and once a project is loaded its
// submenu opens where the pointer rests (an empty submenu that had been
// pointed at was never mapped again). Runs in app_xvfb_export.
TEST(RecentMenuUnderX, OpensAfterALoadThoughItWasPointedAtWhileEmpty) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the xcb platform";
    Wizard w;
    w.wizard->show();
    // Positions on the screen can be relied on once the window system has shown the window, so the
    // test waits for that before it maps any point.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.wizard.get()));
    w.Options().LoadProjectMessage = false;
    QMenu* menu = w.wizard->MainMenu();
    QMenu* recent = w.wizard->RecentProjectsMenu();
    // The pointer moves as a user moves it: XTEST input through xdotool.
    auto movePointer = [](QPoint at) {
        // A nonzero exit status, such as when xdotool is not installed, fails the test here rather
        // than as a submenu that does not open. The assertion returns from this lambda, not from
        // the test.
        ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y())).c_str()),
                  0);
    };
    // Down the menu from its first item to "Recent Projects", at a place
    // in the item that moves along each time (a menu takes no motion back to
    // where the pointer was when it opened for a move).
    int across = -40;
    auto pointAtRecent = [&] {
        menu->popup(w.wizard->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // The pointer rests on the first item before it goes to "Recent Projects", so the menu
        // sees a real movement into the item.
        movePointer(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(0)).center()));
        movePointer(menu->mapToGlobal(menu->actionGeometry(recent->menuAction()).center() + QPoint(across, 0)));
        // The first call points 40 pixels left of the item's centre and the second one at the
        // centre itself.
        across += 40;
    };
    pointAtRecent();
    EXPECT_FALSE(recent->menuAction()->isEnabled());
    // This wait is expected to run out: the submenu must stay closed for the whole second.
    EXPECT_FALSE(WaitFor([&] { return recent->isVisible(); }, 1000));
    menu->hide();
    const std::string file = WriteSampleProject(w.dir.file("sales.xml"), w.dir.file("out"), "db7");
    w.wizard->LoadProject(file);
    pointAtRecent();
    EXPECT_TRUE(recent->menuAction()->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return recent->isVisible(); }, 5000)) << "the submenu opens";
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions().at(0)->text().toStdString(), file);
    menu->hide();
}

// The isolation level and the cursor choice of a loaded project come back
// once the wizard has connected, and the next save writes them again.
TEST(ProjectFiles, IsolationAndCursorOfALoadedProjectSurviveTheConnection) {
    Wizard w;
    w.wizard->show();
    w.Options().LoadProjectMessage = false;
    const std::string file = WriteSampleProject(w.dir.file("serial.xml"), w.dir.path().string(), "(local)");
    {
        // Rewrites the sample through the project class, in a block of its own, so that the file
        // on disk carries the three performance settings before the wizard reads it.
        TProjectInfo p;
        p.LoadFromFile(file);
        p.PerformanceOptions().UseTransaction = true;
        p.PerformanceOptions().IsolationLevel = "Serializable";
        p.PerformanceOptions().ForwardCursor = false;
        p.SaveToFile(file);
    }
    w.wizard->LoadProject(file);
    w.wizard->NextAction()->trigger();
    // The step to the next page connects first, and the page changes once the recorded server has
    // answered. The settings are checked after that, because connecting is the moment at which
    // they could be lost.
    ASSERT_TRUE(WaitFor([&] { return w.wizard->ActivePageIndex() == TfmExportWizard::piExportType; }));
    EXPECT_EQ(w.wizard->Connection().IsolationLevelBox()->currentText().toStdString(), "Serializable");
    EXPECT_FALSE(w.wizard->Connection().ForwardOnlyBox()->isChecked());
    EXPECT_TRUE(w.wizard->Connection().UseTransactionsBox()->isChecked());
    // The wizard builds this file from its own state, so reading it back with a separate
    // TProjectInfo covers the whole way from file to controls to file.
    ASSERT_TRUE(w.wizard->SaveProjectToFile(w.dir.file("again.xml")));
    TProjectInfo again;
    again.LoadFromFile(w.dir.file("again.xml"));
    EXPECT_EQ(again.PerformanceOptions().IsolationLevel, "Serializable");
    EXPECT_FALSE(again.PerformanceOptions().ForwardCursor);
}

TEST(ProjectFiles, TheRecentMenuShowsAtMostTwentyEntries) {
    Wizard w;
    // 25 entries with distinct names. The menu must take the first 20, so its top entry is
    // "/p/0.xml", while the option list still counts 25.
    for (int i = 0; i < 25; ++i)
        w.Options().RecentProjects.Add("/p/" + std::to_string(i) + ".xml");
    w.wizard->FillRecentProjectsMenu();
    ASSERT_EQ(w.wizard->RecentProjectsMenu()->actions().size(), 20);
    EXPECT_EQ(w.wizard->RecentProjectsMenu()->actions().at(0)->text().toStdString(), "/p/0.xml");
    EXPECT_EQ(w.Options().RecentProjects.Count(), 25) << "the list itself is never shortened";
}

// The proposed name is made of the project folder, "Project", the counter and ".xml". The folder
// is checked when the name is asked for: with counter 3 and a folder that is gone, the name lies
// in the documents folder, and with an existing one it lies there.
TEST(ProjectFiles, TheProposedNameFallsBackToTheDocumentsFolder) {
    Wizard w;
    w.Options().ProjectDirectory = w.dir.file("removed");
    w.Options().ProjectCounter = 3;
    EXPECT_EQ(w.wizard->GetDefaultProjectFileName(), GetMyDocumentsFolder() + "/Project3.xml");
    w.Options().ProjectDirectory = w.dir.path().string();
    EXPECT_EQ(w.wizard->GetDefaultProjectFileName(), w.dir.file("Project3.xml"));
}

// On an account without a documents folder, the first session makes it
// with Tarnwick's Projects and Logs folders, and proposes the first
// project there.
TEST(ProjectFiles, AFreshAccountHasItsProjectsAndLogsFoldersFromTheFirstSession) {
    // The Wizard helper is not used here, because the missing documents folder has to be checked
    // before any wizard is made. The private configuration comes first, as its folder serves as
    // the account's home.
    TPrivateConfig config;
    const std::string home = IncludeTrailingPathDelimiter(config.Folder());
    const std::string work = home + "Documents/Tarnwick";
    ASSERT_FALSE(DirectoryExists(home + "Documents"));
    TUiScope scope;
    TfmMsExportWizard wizard;
    wizard.Initialize();
    EXPECT_TRUE(DirectoryExists(work + "/Projects"));
    EXPECT_TRUE(DirectoryExists(work + "/Logs"));
    EXPECT_EQ(wizard.GetDefaultProjectFileName(), work + "/Projects/Project1.xml");
    EXPECT_EQ(wizard.GetOptions()->LogDirectory, work + "/Logs");
}

// The data formats the page shows and a new project stores are one set,
// whether the page is reached in a fresh session or after loading a project
// whose file holds none (a type without formats, switched to CSV; a file
// written without them); a project that holds formats brings its own.
TEST(ProjectFiles, TheDataFormatsDefaultAlikeWhicheverWayThePageIsReached) {
    Wizard w;
    w.Options().LoadProjectMessage = false;
    // Joins the formats the page would store into one string. The brackets keep an empty value
    // visible and stop text from moving unnoticed from one field to the next: "[][,]" differs from
    // "[,][]".
    auto stored = [&] {
        TDataWriterFormats f(TFormatSettings::Default());
        w.wizard->Pages().FormatFrame()->StoreFormats(f);
        std::string all;
        for (const std::string* value : {&f.DecimalSeparator, &f.DecimalThousandSeparator, &f.DateFormat, &f.TimeFormat,
                                         &f.DateTimeFormat, &f.CurrencyString, &f.CurrencyDecimalSeparator,
                                         &f.CurrencyThousandSeparator, &f.BooleanTrue, &f.BooleanFalse, &f.NullValue})
            all += "[" + *value + "]";
        return all + std::to_string(f.CurrencyDigits);
    };
    // Taken before anything is loaded. This is the baseline that the two projects without formats
    // must lead back to.
    const std::string fresh = stored();
    TDataWriterFormats shown(TFormatSettings::Default());
    w.wizard->Pages().FormatFrame()->StoreFormats(shown);
    EXPECT_EQ(shown.NullValue, "NULL");
    EXPECT_EQ(shown.DecimalThousandSeparator, "");
    EXPECT_NE(shown.DateTimeFormat.find("ss"), std::string::npos) << "a date and time keeps its seconds";
    EXPECT_NE(shown.TimeFormat.find("ss"), std::string::npos) << "a time of day keeps its seconds";

    // A project of a type without data formats holds none.
    TProjectInfo excel;
    excel.DatabaseConnection().SetConnectionKind(3);
    excel.DatabaseConnection().DBName = "Sales";
    excel.SetExportTypeCode(TExportTypeCode::XLS);
    excel.RecreateExportOptions();
    excel.SaveToFile(w.dir.file("excel.xml"));
    // Confirms the premise: if the XLS project did hold formats, loading it would say nothing
    // about the defaults.
    ASSERT_EQ(testsupport::ReadFile(w.dir.file("excel.xml")).find("<DataFormats"), std::string::npos);
    // A CSV project written without them, and one with its own.
    std::string csv = testsupport::ReadFile(WriteSampleProject(w.dir.file("csv.xml"), "/x", "h"));
    const size_t from = csv.find("<DataFormats"), to = csv.find("</DataFormats>");
    ASSERT_NE(to, std::string::npos);
    // The closing tag "</DataFormats>" has 14 characters, so the second part starts right behind
    // it and the whole element is cut out. This file is written before csv is edited below, so it
    // holds nothing of those edits.
    testsupport::WriteFile(w.dir.file("bare.xml"), csv.substr(0, from) + csv.substr(to + 14));
    csv.replace(csv.find(">null<"), 6, ">(none)<");
    // "<TimeFormat>" has 12 characters, so time is the position of the first character of the
    // value. The distance from there to the closing tag is the length to replace, whatever the old
    // format was.
    const size_t time = csv.find("<TimeFormat>") + 12;
    testsupport::WriteFile(w.dir.file("own.xml"), csv.replace(time, csv.find("</TimeFormat>") - time, "hh:nn"));

    // Moves the page away from the defaults. Otherwise stored() would equal fresh even if loading
    // left the formats alone.
    w.wizard->Pages().FormatFrame()->NullValue()->setText("changed before loading");
    w.wizard->LoadProject(w.dir.file("excel.xml"));
    // The XLS project is switched to CSV by hand, as that is a type whose page uses data formats.
    w.wizard->Pages().SelectExportType(TExportTypeCode::CSV);
    EXPECT_EQ(stored(), fresh) << "a project without formats, switched to CSV";
    w.wizard->LoadProject(w.dir.file("bare.xml"));
    EXPECT_EQ(stored(), fresh) << "a CSV project written without formats";
    w.wizard->LoadProject(w.dir.file("own.xml"));
    EXPECT_EQ(w.wizard->Pages().FormatFrame()->NullValue()->text().toStdString(), "(none)");
    EXPECT_EQ(w.wizard->Pages().FormatFrame()->TimeFormat()->currentText().toStdString(), "hh:nn")
        << "a project's own time format";
}

// Two kinds of broken project are tried. One cannot be parsed, so the box opens with the reader's
// message. The other is well-formed but lacks the database name, so the box has the wizard's own
// text alone. Both are checked against values put on the pages beforehand.
TEST(ProjectFiles, ABrokenFileIsReportedAndThePagesKeepTheirValues) {
    Wizard w;
    w.Options().LoadProjectMessage = false;
    w.wizard->ConnectFrame()->ServerEdit()->setEditText("keep-host");
    w.wizard->Pages().SetExportFolder("/keep");
    const std::string good = WriteSampleProject(w.dir.file("good.xml"), "/elsewhere", "db9");
    const std::string text = testsupport::ReadFile(good);
    const std::string cut = w.dir.file("cut.xml");
    // Half the text leaves the XML unclosed. The 22 characters taken out for the second file are
    // exactly "<DBName>Sales</DBName>", so that one still parses.
    testsupport::WriteFile(cut, text.substr(0, text.size() / 2));
    const std::string nameless = w.dir.file("nameless.xml");
    testsupport::WriteFile(nameless, std::string(text).replace(text.find("<DBName>Sales</DBName>"), 22, ""));
    // The reader's message (naming the file), two line breaks, then the text.
    w.Ui().ExpectMessage("File \"" + cut + "\": ");
    w.wizard->LoadProject(cut);
    ASSERT_FALSE(w.Ui().Calls().empty());
    const std::string shown = w.Ui().Calls().back().Text;
    EXPECT_NE(shown.find("\r\n\r\nCan't load the \"cut.xml\" file.\r\nIt's broken or isn't a correct Tarnwick "
                         "Project File."),
              std::string::npos)
        << shown;
    EXPECT_EQ(w.Ui().Calls().back().Type, TMsgDlgType::Warning);
    w.Ui().ExpectMessage("Can't load the \"nameless.xml\" file.");
    w.wizard->LoadProject(nameless);
    // rfind with position 0 looks for the text at the very start: a result of 0 means that nothing
    // stands before "Can't load".
    EXPECT_EQ(w.Ui().Calls().back().Text.rfind("Can't load", 0), 0u) << "no reader message";
    EXPECT_EQ(w.wizard->ConnectFrame()->ServerEdit()->currentText().toStdString(), "keep-host");
    EXPECT_EQ(w.wizard->Pages().GetExportFolder(), "/keep");
    EXPECT_TRUE(Recent(w.Options()).empty()) << "neither loaded";
    // The folder of a file that was tried is remembered, although neither project was loaded or
    // listed.
    EXPECT_EQ(w.Options().ProjectDirectory, w.dir.path().string());

    // A file that cannot be opened passes its error on and is not listed.
    EXPECT_THROW(w.wizard->LoadProject(w.dir.file("missing.xml")), Exception);
    EXPECT_EQ(w.Options().RecentProjects.Count(), 0);
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
}

// A folder, a device, a FIFO or a file larger than any project is refused
// with a message naming it, before anything is read: a folder once showed
// only "std::bad_alloc", /dev/zero filled memory, a FIFO waited for a
// writer forever. None of them joins the recent list.
TEST(ProjectFiles, WhatIsNoProjectFileIsRefusedBeforeItIsRead) {
    Wizard w;
    w.Options().LoadProjectMessage = false;
    const std::string folder = w.dir.file("folder.xml");
    fs::create_directory(folder);
    const std::string fifo = w.dir.file("pipe.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: no disk space, but its size says what it holds.
    const std::string huge = w.dir.file("huge.xml");
    testsupport::WriteFile(huge, "<Root>");
    // 64 shifted left by 20 is 67108864, the limit named in the message; one more byte makes the
    // file just too large.
    fs::resize_file(huge, (uint64_t(64) << 20) + 1);

    // A read that waits on the FIFO is let go after a while, so that the
    // test fails instead of hanging.
    testsupport::FifoRelease release(fifo);

    // The texts are compared in full, so each message must name its own path as well as the
    // reason.
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {folder, "\"" + folder + "\" is not a file."},
        {"/dev/zero", "\"/dev/zero\" is a device, not a file; it is neither read nor written."},
        {fifo, "\"" + fifo + "\" is a FIFO (named pipe), not a file; it is neither read nor written."},
        {huge, "The file \"" + huge + "\" is too large (more than 67108864 bytes)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The refusal reaches the caller as an exception and not as a box. Catching everything and
        // asking for the current message lets a wrong kind of exception, such as std::bad_alloc,
        // show up as a text that does not match.
        try {
            w.wizard->LoadProject(c.file);
            ADD_FAILURE() << "loaded";
        } catch (...) {
            EXPECT_EQ(CurrentExceptionMessage(), c.message);
        }
    }
    EXPECT_EQ(w.Options().RecentProjects.Count(), 0);
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
}

// Named on the command line, a folder is refused in a box that names it.
TEST(ProjectFiles, AFolderNamedAtStartIsRefusedInABoxNamingIt) {
    // The folder is made outside the helper because its path must be known when the wizard is
    // constructed. The wizard's own folder does not exist by then.
    testsupport::TempDir dir;
    Wizard w({dir.path().string()});
    // The text is the one LoadProject throws for a folder. On the way through start-up no test
    // code can catch it, so it has to end in a box.
    w.Ui().ExpectMessage("\"" + dir.path().string() + "\" is not a file.");
    w.wizard->show();
    EXPECT_TRUE(WaitFor([&] { return w.Ui().AllAnswered(); })) << w.Ui().Remaining();
}

// A broken project given on the command line is said and stays out of
// Recent Projects, so the next start offers nothing; one that loads enters
// the list, and a listed file that has since broken keeps its place.
TEST(ProjectFiles, OnlyAProjectThatLoadsEntersRecentProjects) {
    testsupport::TempDir dir;
    const std::string good = WriteSampleProject(dir.file("good.xml"), "/elsewhere", "db9");
    const std::string cut = dir.file("cut.xml");
    // The first 200 characters of a good project, without the end of its XML.
    testsupport::WriteFile(cut, testsupport::ReadFile(good).substr(0, 200));
    {
        Wizard w({cut});
        // Queued before show, since the start-up project is loaded once the window is shown.
        w.Ui().ExpectMessage("Can't load the \"cut.xml\" file.");
        w.wizard->show();
        EXPECT_TRUE(WaitFor([&] { return w.Ui().AllAnswered(); })) << w.Ui().Remaining();
        EXPECT_TRUE(Recent(w.Options()).empty());
        w.Ui().ExpectDialog([](QDialog& d) { d.reject(); });  // the go-to-page offer of a start-up file
        w.wizard->LoadProject(good);
        EXPECT_EQ(Recent(w.Options()), std::vector<std::string>{good});
        // The listed file is overwritten with the broken text, so the same path now fails to load.
        // The failure must neither remove the entry nor add a second one.
        testsupport::WriteFile(good, testsupport::ReadFile(cut));
        w.Ui().ExpectMessage("Can't load the \"good.xml\" file.");
        w.wizard->LoadProject(good);
        EXPECT_EQ(Recent(w.Options()), std::vector<std::string>{good});
        EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    }
}

// The export type is set on the page first and the element is then taken out of the file. After
// loading, the page must still have HTML while the host comes from the file, which shows that the
// rest of the project was applied.
TEST(ProjectFiles, AProjectWithoutAnExportTypeKeepsThePagesType) {
    Wizard w;
    w.Options().LoadProjectMessage = false;
    w.wizard->Pages().SelectExportType(TExportTypeCode::HTML);
    const std::string file = WriteSampleProject(w.dir.file("p.xml"), "/o", "db1");
    std::string text = testsupport::ReadFile(file);
    const size_t at = text.find("<ExportType>");
    // The count reaches from the tag to the end of its line, line break included: a tag at 100
    // with the break at 130 means 31 characters to erase.
    text.erase(at, text.find('\n', at) + 1 - at);
    testsupport::WriteFile(file, text);
    w.wizard->LoadProject(file);
    EXPECT_EQ(w.wizard->Pages().GetExportType(), TExportTypeCode::HTML);
    EXPECT_EQ(w.wizard->ConnectFrame()->ServerEdit()->currentText().toStdString(), "db1");
    TProjectInfo built;
    // A project built from the pages must carry the type the page kept, not the missing one of the
    // file.
    ASSERT_TRUE(w.wizard->BuildProject(built));
    EXPECT_EQ(built.GetExportTypeCode(), TExportTypeCode::HTML);
}

// A project saved by another account (whose key seals it): the password box
// stays empty and the user is told to enter the password.
TEST(ProjectFiles, APasswordSealedElsewhereIsAskedFor) {
    Wizard w;
    w.Options().LoadProjectMessage = false;
    // The project is saved by the wizard itself, so that its password is sealed with this
    // configuration's key before that key is removed.
    w.wizard->ConnectFrame()->ServerEdit()->setEditText("db1");
    w.wizard->ConnectFrame()->DatabaseEdit()->setEditText("Sales");
    w.wizard->ConnectFrame()->SqlAuthButton()->click();
    w.wizard->ConnectFrame()->LoginEdit()->setText("reader");
    w.wizard->ConnectFrame()->PasswordEdit()->setText("Pa55-w0rd!");
    const std::string file = w.dir.file("sealed.xml");
    ASSERT_TRUE(w.wizard->SaveProjectToFile(file));
    fs::remove(StoredPasswordKeyFile());  // this account's key is another one
    // Leaves another password in the box, so the empty box expected below shows that loading
    // cleared it.
    w.wizard->ConnectFrame()->PasswordEdit()->setText("typed before");
    w.Ui().ExpectMessage("The password stored in the project cannot be opened here");
    w.wizard->LoadProject(file);
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    EXPECT_EQ(w.Ui().Calls().back().Type, TMsgDlgType::Warning);
    EXPECT_EQ(w.wizard->ConnectFrame()->PasswordEdit()->text().toStdString(), "");
    // The login does not depend on the key, so it still comes from the file.
    EXPECT_EQ(w.wizard->ConnectFrame()->LoginEdit()->text().toStdString(), "reader");
}

// Two projects are saved: one before a password is entered, straight to a file, and one with a
// password, through the menu. Both must be well-formed for xmllint, and the one with the password
// must be readable and writable by its owner alone.
TEST(ProjectFiles, SavedProjectsAreValidXmlAndAPasswordIsSealedIn0600) {
    Wizard w;
    w.wizard->ConnectFrame()->ServerEdit()->setEditText("db1");
    w.wizard->ConnectFrame()->DatabaseEdit()->setEditText("Sales");
    const std::string open = w.dir.file("windows-auth.xml");
    ASSERT_TRUE(w.wizard->SaveProjectToFile(open));
    w.wizard->ConnectFrame()->SqlAuthButton()->click();
    w.wizard->ConnectFrame()->LoginEdit()->setText("reader");
    w.wizard->ConnectFrame()->PasswordEdit()->setText("Pa55-w0rd!");
    const std::string sealed = w.dir.file("sub/sql-auth.xml");
    // Through the menu's file dialog: the name gets its extension and the
    // missing folder is made.
    w.Ui().ExpectSaveFile("Save Tarnwick Project File", w.dir.file("sub/sql-auth"));
    // The wizard is still on its first page, where this action is off, so the test enables it by
    // hand.
    w.wizard->SaveProjectAction()->setEnabled(true);
    w.wizard->SaveProjectAction()->trigger();
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    ASSERT_TRUE(fs::exists(sealed));
    for (const std::string& file : {open, sealed}) {
        testsupport::CommandResult r = testsupport::Run({"xmllint", "--noout", file});
        EXPECT_EQ(r.exitCode, 0) << file << r.err;
    }
    EXPECT_EQ(FileMode(sealed), 0600);
    const std::string text = testsupport::ReadFile(sealed);
    // The password must not appear as typed, and the next check finds the marker in front of the
    // sealed form. The sealed text itself cannot be compared, as it changes with every save.
    EXPECT_EQ(text.find("Pa55-w0rd!"), std::string::npos);
    EXPECT_NE(text.find("<Password>ciphertext2_"), std::string::npos);
    // Saving enters a project in the recent list just as loading does, with the latest one on top.
    EXPECT_EQ(Recent(w.Options()), (std::vector<std::string>{sealed, open}));
}

// A project opened through a link (kept in a folder of its own) and saved
// stays linked: the save replaces the file the link leads to, and Recent
// Projects keeps the name it was opened by.
TEST(ProjectFiles, AProjectOpenedThroughALinkIsSavedThroughIt) {
    Wizard w;
    w.Options().LoadProjectMessage = false;
    ASSERT_TRUE(ForceDirectories(w.dir.file("kept")) && ForceDirectories(w.dir.file("projects")));
    const std::string kept = WriteSampleProject(w.dir.file("kept/sales.xml"), "/elsewhere", "db9");
    const std::string link = w.dir.file("projects/sales.xml");
    // A relative target is resolved from the folder of the link, so "../kept/sales.xml" leads from
    // projects to the sample in kept.
    fs::create_symlink("../kept/sales.xml", link);
    w.wizard->LoadProject(link);
    EXPECT_EQ(w.wizard->ConnectFrame()->GetHost(), "db9");
    w.wizard->ConnectFrame()->ServerEdit()->setEditText("db7");
    ASSERT_TRUE(w.wizard->SaveProjectToFile(link));
    // Replacing the path itself would have left a regular file here. The node must still be a
    // link, and the new host must be found in the file it leads to.
    EXPECT_EQ(testsupport::NodeType(link), "link");
    EXPECT_NE(testsupport::ReadFile(kept).find("<Host>db7</Host>"), std::string::npos) << testsupport::ReadFile(kept);
    // The listing also shows that saving leaves no helper file beside the real one.
    EXPECT_EQ(testsupport::ListEntries(w.dir.file("kept")), std::vector<std::string>{"sales.xml"});
    EXPECT_EQ(Recent(w.Options()), std::vector<std::string>{link});
}

// The first attempt fails and must change nothing: neither the counter nor the recent list. The
// second one accepts the proposed name, so Project4.xml is written and the counter goes from 4 to
// 5.
TEST(ProjectFiles, SaveCurrentProjectCountsOnAndAnUnwritableFolderKeepsTheDialogOpen) {
    Wizard w;
    w.Options().ProjectDirectory = w.dir.path().string();
    w.Options().ProjectCounter = 4;
    w.wizard->ConnectFrame()->DatabaseEdit()->setEditText("Sales");
    // A regular file stands where the path needs a folder, so the save fails for any account, even
    // one that file permissions do not hold back.
    testsupport::WriteFile(w.dir.file("plain-file"), "x");
    const std::string blocked = w.dir.file("plain-file/p.xml");
    w.Ui().ExpectDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSaveProjectDialog&>(d);
        EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), w.dir.file("Project4.xml"));
        dialog.FileNameEdit()->setText(QString::fromStdString(blocked));
        dialog.OkButton()->click();
        EXPECT_TRUE(d.isVisible()) << "stays open";
        dialog.CancelButton()->click();
    });
    w.Ui().ExpectMessage("The project has not been saved.");
    w.wizard->SaveCurrentProject();
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    // The dialog is entry 0 of the recorded calls, and the box that came up while it was open is
    // entry 1.
    EXPECT_EQ(w.Ui().Calls()[1].Type, TMsgDlgType::Error);
    EXPECT_EQ(w.Options().ProjectCounter, 4);
    EXPECT_EQ(w.Options().RecentProjects.Count(), 0);

    w.Ui().ExpectDialog([&](QDialog& d) { dynamic_cast<TfmSaveProjectDialog&>(d).OkButton()->click(); });
    w.wizard->SaveCurrentProject();
    EXPECT_EQ(w.Options().ProjectCounter, 5);
    EXPECT_TRUE(fs::exists(w.dir.file("Project4.xml")));
    EXPECT_EQ(Recent(w.Options()), std::vector<std::string>{w.dir.file("Project4.xml")});
}

// Preferences turned AskSaveProject off, and the progress page must still open the save dialog
// when its action is triggered: the switch governs the offer after a run, not the request of the
// user.
TEST(ProjectFiles, TheMenuOpensPreferencesAndTheProgressPageOffersTheSaveDialog) {
    Wizard w;
    w.Options().AskSaveProject = true;
    w.Ui().ExpectDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmOptions&>(d);
        dialog.AskSaveProjectBox()->setChecked(false);
        dialog.OkButton()->click();
    });
    w.wizard->PreferencesAction()->trigger();
    EXPECT_FALSE(w.Options().AskSaveProject);

    // The page is set directly, without a connection or an export, because this test is about
    // which save actions are enabled there.
    w.wizard->SetActivePage(TfmExportWizard::piFinish);
    EXPECT_TRUE(w.wizard->SaveProjectAction()->isEnabled());
    ASSERT_TRUE(w.wizard->ExportRun().SaveProjectAfterDoneAction()->isEnabled());
    w.Ui().ExpectDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Save Current Project");
        d.reject();
    });
    w.wizard->ExportRun().SaveProjectAfterDoneAction()->trigger();
    w.wizard->SetActivePage(TfmExportWizard::piExportType);
    EXPECT_FALSE(w.wizard->SaveProjectAction()->isEnabled()) << "offered from the options page on";
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
}

// ---------------------------------------------------------------------------
// The walk after loading

TEST(ProjectFiles, TheWalkStopsOnAFailingCheckAndDropsObjectsTheDatabaseLost) {
    Wizard w;
    const std::string out = w.dir.file("walk-out");
    const std::string file = WriteSampleProject(w.dir.file("walk.xml"), out, "(local)");
    {
        // Adds a third table that the recorded catalog does not hold, so the walk has something to
        // drop.
        TProjectInfo p;
        p.LoadFromFile(file);
        TExportedObjectInfo* gone = p.ExportTables().Add();
        gone->TableName = "dbo.vanished";
        gone->ObjType = eotTable;
        p.SaveToFile(file);
    }
    w.wizard->show();
    // To the Objects page: the export folder is missing and the question is
    // cancelled, so the walk stops on the Export type page.
    w.Ui().ExpectDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmGotoWizardPage&>(d);
        // The list starts with step 2, so the button index is the step number less 2: index 2 is
        // step 4, and index 5, used further down, is step 7.
        EXPECT_EQ(dialog.Buttons().at(2)->text().toStdString(), "Step 4. Objects to export data");
        dialog.Buttons().at(2)->click();
        dialog.OkButton()->click();
    });
    w.Ui().ExpectMessage("Directory '" + out + "' does not exist.", mrCancel);
    // While it connects, the walk holds the navigation and hides the pages;
    // the header and the buttons stay in their places.
    bool busy = false, pagesHidden = false, backOff = false;
    QWidget& window = *w.wizard;
    w.wizard->SetActivePage(TfmExportWizard::piSourceDatabase);
    // Lets the layout settle first, so the positions measured next are those the user sees before
    // loading starts.
    QApplication::processEvents();
    const QPoint buttons = w.wizard->NextButton()->mapTo(&window, QPoint());
    const QRect header(w.wizard->Header()->mapTo(&window, QPoint()), w.wizard->Header()->size());
    QPoint buttonsDuring;
    QRect headerDuring;
    // Holding the server keeps the connection pending, which gives the timer a moment in the
    // middle of the walk to look at.
    w.server.Hold();
    auto* timer = new QTimer(w.wizard.get());
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        // Until a request is waiting at the server, the walk has not begun to connect, and the
        // timer tries again 5 ms later. It then stops itself, notes the state once and releases
        // the server; without that release the connection would stay pending.
        if (w.server.Waiting() == 0)
            return;
        timer->stop();
        busy = w.wizard->Busy();
        pagesHidden = !w.wizard->PageArea()->isVisible();
        backOff = !w.wizard->BackButton()->isEnabled() && !w.wizard->NextButton()->isEnabled();
        buttonsDuring = w.wizard->NextButton()->mapTo(&window, QPoint());
        headerDuring = QRect(w.wizard->Header()->mapTo(&window, QPoint()), w.wizard->Header()->size());
        w.server.Release();
    });
    timer->start(5);
    // The walk runs inside this call, with events still handled, so the variables set by the timer
    // are complete when it returns.
    w.wizard->LoadProject(file);
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(pagesHidden);
    EXPECT_TRUE(backOff);
    EXPECT_EQ(buttonsDuring, buttons);
    EXPECT_EQ(headerDuring, header);
    // Leaving the Export type page is what checks the folder, so a cancelled question ends the
    // walk there. The wizard must be usable again, and cancelling must not have created the
    // folder.
    EXPECT_EQ(w.wizard->ActivePageIndex(), TfmExportWizard::piExportType);
    EXPECT_FALSE(w.wizard->Busy());
    EXPECT_TRUE(w.wizard->PageArea()->isVisible());
    EXPECT_FALSE(fs::exists(out));

    // With the folder there, to the Summary: the lost table is left out.
    fs::create_directories(out);
    w.Ui().ExpectDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmGotoWizardPage&>(d);
        dialog.Buttons().at(5)->click();  // Step 7. Summary
        dialog.OkButton()->click();
    });
    w.wizard->LoadProject(file);
    EXPECT_TRUE(w.Ui().AllAnswered()) << w.Ui().Remaining();
    EXPECT_EQ(w.wizard->ActivePageIndex(), TfmExportWizard::piSummary);
    // The file names three tables, and the lost one is dropped without a message, as none is
    // queued. The other two keep their order.
    ASSERT_EQ(w.wizard->ObjectList().Count(), 2);
    EXPECT_EQ(w.wizard->ObjectList().GetItem(0)->TableName, "dbo.customers");
    EXPECT_EQ(w.wizard->ObjectList().GetItem(1)->TableName, "dbo.orders");
    EXPECT_NE(w.wizard->SummaryBox()->toPlainText().toStdString().find("dbo.orders  ->  dbo.orders.csv"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// The round trip: an export saved as a project from the Summary page runs
// again at once from a fresh wizard started with the file, writes the same
// files, and saves the same project.

namespace {

// Gives the query its parameter the first time it is asked for. The NULL box is cleared before the
// text is set, so that the value 2 counts; done(1) closes the dialog as accepted.
void AnswerParameterOnce(QDialog& d) {
    auto* frame = d.findChild<TInputParamsFrame*>();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->RowCount(), 1);
    frame->NullBox(0)->setChecked(false);
    frame->Editor(0)->setText("2");
    d.done(1);
}

// The parameter dialog again: the value is kept.
void KeepParameter(QDialog& d) {
    auto* frame = d.findChild<TInputParamsFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Editor(0)->text().toStdString(), "2");
    d.done(1);
}

}  // namespace

// The first wizard builds an export by hand, saves it and runs it. The second one gets the project
// file alone and must reach the same result by itself. The scripted answers are used in the order
// they are queued, so the list of expected dialogs also fixes when the parameter is asked for: at
// each fill of the Summary, save and start.
TEST(ProjectRoundTrip, ASavedExportStartsAtOnceAndWritesTheSameFilesAndProject) {
    TPrivateConfig config;
    testsupport::TempDir dir;
    testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir);
    TUiScope scope;
    TScriptedUi& ui = scope.Ui();
    TRecordedServer server;
    // The catalog comes from the recording, while the rows are read from the sample SQLite file,
    // so both runs export the same data.
    server.AnswerRowsFrom(sample.path);
    const std::string out = dir.file("out");
    const std::string project1 = dir.file("projects/sales.xml");
    const std::string project2 = dir.file("projects/sales-again.xml");

    // The first run, over SQL Server authentication with a password.
    {
        TfmMsExportWizard w(server.Factory());
        w.Initialize();
        w.show();
        ASSERT_TRUE(w.GoNext());
        w.ConnectFrame()->SqlAuthButton()->click();
        w.ConnectFrame()->LoginEdit()->setText("reader");
        w.ConnectFrame()->PasswordEdit()->setText("s3cret-Pw");
        w.ConnectFrame()->DatabaseEdit()->setEditText("Sales");
        w.NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == TfmExportWizard::piExportType; }));
        w.Pages().SetExportFolder(out);
        // The export folder does not exist yet. Answering yes creates it, and the step goes on.
        ui.ExpectMessage("does not exist. Do you want to create it now?", mrYes);
        ASSERT_TRUE(w.GoNext());
        TSelectObjectsFrame& objects = *w.Pages().ObjectsFrame();
        ASSERT_TRUE(objects.Tables()->MoveItemToRight("dbo.customers", -1));
        ASSERT_TRUE(objects.Tables()->MoveItemToRight("dbo.orders", -1));
        ASSERT_TRUE(objects.Views()->MoveItemToRight("dbo.customer_totals", -1));
        ui.ExpectDialog([](QDialog& d) {
            // The ":p" makes the parameter dialog appear. With the value 2, the query exports the
            // customers whose id is above 2.
            d.findChild<QPlainTextEdit*>()->setPlainText("select id, name, city from customers where id > :p");
            d.done(1);
        });
        objects.NewQuery();
        w.Pages().MaxThreadCountEdit()->setValue(2);
        ASSERT_TRUE(w.GoNext());  // fields
        ASSERT_TRUE(w.GoNext());
        ui.ExpectDialog(AnswerParameterOnce);
        ASSERT_TRUE(w.GoNext());
        ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);

        // Saved from the Summary page.
        ui.ExpectSaveFile("Save Tarnwick Project File", project1).ExpectDialog(KeepParameter);
        ASSERT_TRUE(w.SaveProjectButton()->isVisible() && w.SaveProjectButton()->isEnabled());
        w.SaveProjectButton()->click();
        ASSERT_TRUE(ui.AllAnswered()) << ui.Remaining();
        ASSERT_TRUE(fs::exists(project1));

        // The run; the offer to save afterwards is declined.
        ui.ExpectDialog(KeepParameter);
        ui.ExpectDialog([](QDialog& d) { d.done(1); });  // the completion dialog
        ui.ExpectDialog([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "Save Current Project");
            d.reject();
        });
        w.FinishAction()->trigger();
        ASSERT_TRUE(ui.AllAnswered()) << ui.Remaining();
    }
    EXPECT_EQ(FileMode(project1), 0600);
    EXPECT_EQ(testsupport::ReadFile(project1).find("s3cret-Pw"), std::string::npos);
    const std::vector<std::string> written = testsupport::ListFiles(out);
    // Two tables and one view are the three objects; the query gives the fourth file.
    ASSERT_EQ(written.size(), 4u) << "three objects and the query";
    const std::string first = dir.file("first");
    // Moving the files away empties the export folder, so whatever is found there later was
    // written by the second run.
    fs::create_directories(first);
    for (const std::string& name : written)
        fs::rename(fs::path(out) / name, fs::path(first) / name);

    // A fresh wizard started with the file: "Start export process
    // immediately" walks every page, connecting on the way, and runs.
    TfmMsExportWizard w(server.Factory());
    // The wizard from the first run is gone, so the connection, the objects, the query and its
    // parameter value must come from the project file.
    w.SetCommandLine({project1});
    w.Initialize();
    w.GetOptions()->LoadProjectMessage = false;  // the start-up file shows the dialog anyway
    ui.ExpectDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TfmGotoWizardPage&>(d);
        EXPECT_NE(dialog.ProjectLoadedLabel()->text().toStdString().find("Project file sales.xml has been"),
                  std::string::npos);
        QRadioButton* start = dialog.Buttons().back();
        EXPECT_EQ(start->text().toStdString(), "Start export process immediately");
        start->click();
        dialog.OkButton()->click();
    });
    ui.ExpectDialog(KeepParameter);  // the Summary is filled
    ui.ExpectDialog(KeepParameter);  // the export starts
    ui.ExpectDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Information");
        // Checks the count in the completion dialog before the files are compared: an object that
        // failed is named here by the numbers in the text.
        EXPECT_NE(d.findChild<QLabel*>("laExportStatus")->text().toStdString().find(
                      "4 of 4 object(s) has been exported successfully."),
                  std::string::npos)
            << d.findChild<QLabel*>("laExportStatus")->text().toStdString();
        d.done(1);
    });
    ui.ExpectDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<TfmSaveProjectDialog&>(d);
        // After a start from a file the save dialog offers that file, not a new numbered name. It
        // is changed to project2, so that both versions stay for the comparison.
        EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), project1) << "the loaded file is proposed";
        dialog.FileNameEdit()->setText(QString::fromStdString(project2));
        dialog.OkButton()->click();  // builds the project: the parameters once more
    });
    ui.ExpectDialog(KeepParameter);
    w.show();
    // Waits for both conditions, as the last dialog may be answered before the export has fully
    // ended. The limit of 60 seconds covers the connection, the walk and the run.
    ASSERT_TRUE(WaitFor([&] { return ui.AllAnswered() && !w.IsExportRunning(); }, 60000)) << ui.Remaining();
    EXPECT_EQ(w.StartupProjectFile(), project1);
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piFinish);
    EXPECT_FALSE(w.Busy());
    EXPECT_TRUE(w.PageArea()->isVisible());

    // The same files, byte for byte.
    EXPECT_EQ(testsupport::ListFiles(out), written);
    for (const std::string& name : written)
        EXPECT_EQ(testsupport::ReadFile((fs::path(out) / name).string()),
                  testsupport::ReadFile((fs::path(first) / name).string()))
            << name;

    // The same project, element for element; only the sealed password
    // differs (a fresh nonce with every save).
    ASSERT_TRUE(fs::exists(project2));
    EXPECT_EQ(FileMode(project2), 0600);
    // The script walks both trees side by side and prints each difference, so any output beyond
    // the last line fails the test. Child tags are compared before zip pairs the children, as zip
    // would silently stop at the shorter list. Two passwords must both be sealed and must differ.
    // The count of more than 50 elements guards against two nearly empty files passing as equal.
    testsupport::CommandResult py = testsupport::RunPython(R"(
import sys, xml.etree.ElementTree as ET
a = ET.parse(sys.argv[1]).getroot()
b = ET.parse(sys.argv[2]).getroot()
count = 0
def walk(x, y, path):
    global count
    count += 1
    p = path + '/' + x.tag
    if x.tag != y.tag:
        print('tag', p, y.tag); return
    if [c.tag for c in x] != [c.tag for c in y]:
        print('children', p)
    if x.tag == 'Password':
        if not (x.text.startswith('ciphertext2_') and y.text.startswith('ciphertext2_') and x.text != y.text):
            print('password', x.text, y.text)
    elif (x.text or '').strip() != (y.text or '').strip():
        print('text', p, repr(x.text), repr(y.text))
    for c, d in zip(x, y):
        walk(c, d, p)
walk(a, b, '')
print('elements', count > 50)
)", {project1, project2});
    EXPECT_EQ(py.out, "elements True\n");
}

// ---------------------------------------------------------------------------
// Damaged projects

namespace {

// Counts the boxes and cancels every dialog.
class TCountingUi : public TScriptedUi {
public:
    // Warnings and other boxes are counted apart because a project that cannot be loaded must
    // bring exactly one warning, and nothing of another kind.
    int Warnings = 0;
    int Others = 0;
    int MessageDialog(const std::string&, TMsgDlgType type, TMsgDlgButtons, const std::string&) override {
        ++(type == TMsgDlgType::Warning ? Warnings : Others);
        return mrOk;
    }
    // Rejecting the go-to-page dialog keeps a project that does load from starting a walk through
    // the pages.
    int ExecDialog(QDialog&) override { return QDialog::Rejected; }
};

}  // namespace

// Damages one good project in two ways: cut off at every length, and with random characters
// written over it. A file that does not load must leave the host and the folder on the pages as
// they were, and the program must get through all of it.
TEST(ProjectFilesFuzz, CutAndDamagedProjectsWarnAndLeaveThePages) {
    TPrivateConfig config;
    testsupport::TempDir dir;
    TCountingUi ui;
    // The previous service is remembered and put back at the end. The wizard lives in the inner
    // block, so it is destroyed while the counting service is still installed.
    IUiServices* previous = SetUiServices(&ui);
    {
        TfmMsExportWizard w;
        w.Initialize();
        // Puts known values on the two pages. They differ from those in the sample, db9 and
        // /elsewhere, so kept() tells whether anything of a project got through.
        auto keep = [&] {
            w.ConnectFrame()->ServerEdit()->setEditText("keep-host");
            w.Pages().SetExportFolder("/keep");
        };
        auto kept = [&] {
            return w.ConnectFrame()->ServerEdit()->currentText() == "keep-host" && w.Pages().GetExportFolder() == "/keep";
        };
        keep();
        const std::string good = WriteSampleProject(dir.file("good.xml"), "/elsewhere", "db9");
        {
            // Adds a login and a sealed password, so that the cuts and the random characters can
            // fall into those elements too.
            TProjectInfo p;
            p.LoadFromFile(good);
            p.DatabaseConnection().UseSpecAuth = false;
            p.DatabaseConnection().Login = "reader";
            p.DatabaseConnection().Password = EncodeStoredPassword("pw");
            p.SaveToFile(good);
        }
        const std::string text = testsupport::ReadFile(good);
        const std::string file = dir.file("damaged.xml");
        // The cuts stop short of the closing root tag. From the empty file at 0 up to end - 1, the
        // root element is never closed, so none of these texts is a complete document.
        const size_t end = text.rfind("</Root>");
        for (size_t cut = 0; cut < end; ++cut) {
            testsupport::WriteFile(file, text.substr(0, cut));
            const int before = ui.Warnings;
            w.LoadProject(file);
            // Counted for each cut, so that neither a silent failure nor a second box can hide in
            // a total.
            ASSERT_EQ(ui.Warnings, before + 1) << "cut at " << cut;
            ASSERT_TRUE(kept()) << "cut at " << cut;
        }
        EXPECT_EQ(ui.Others, 0);
        // A fixed starting value makes the rounds the same in every run, so the round number in a
        // failure is enough to repeat it. Unsigned arithmetic wraps at 32 bits, which is well
        // defined.
        uint32_t seed = 2026;
        bool anyLoaded = false;
        for (int round = 0; round < 300; ++round) {
            std::string damaged = text;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1103515245 + 12345;
                // One part of the seed picks the position and another picks one of ten characters:
                // remainder 0 gives "<" and 9 gives "9". The blank is one of the ten and also ends
                // the escape before it, since "\xFF9" would be read as a single, too large number.
                damaged[(seed >> 8) % damaged.size()] = "<>/&x;\x01\xFF 9"[(seed >> 4) % 10];
            }
            testsupport::WriteFile(file, damaged);
            const int before = ui.Warnings + ui.Others;
            try {
                w.LoadProject(file);
            } catch (const Exception&) {
                // Passed on to the application's error box.
                ++ui.Others;
            }
            // Random damage may hit plain text and leave a project that still loads. The pages may
            // then change, so they are checked just for the rounds that reported something.
            if (ui.Warnings + ui.Others > before) {
                EXPECT_TRUE(kept()) << "round " << round;
            } else {
                anyLoaded = true;
            }
            // Restores the known values, as a project that loaded has replaced them and the next
            // round relies on them.
            keep();
        }
        // Only a file that loaded is offered again, and one file is one entry.
        EXPECT_EQ(w.Options()->RecentProjects.Count(), anyLoaded ? 1 : 0);
    }
    SetUiServices(previous);
}
