// The header strip and the link label, the settings helpers, the system
// helpers and the edition's constants.

#include "AppTestSupport.h"

#include "app/MsExportAppConsts.h"
#include "ui/APLinkLabel.h"
#include "ui/BaseForms.h"
#include "ui/ElidedLabel.h"
#include "ui/RegistryFunx.h"
#include "ui/SysFunx.h"
#include "ui/UiServices.h"
#include "ui/WizardInfoPanel.h"
#include "platform/sys/ShellServices.h"
#include "platform/sys/SysUtils.h"
#include "support/TestSupport.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using apptest::TEnvScope;
using apptest::TPrivateConfig;
using apptest::TUiScope;
using apptest::WaitFor;

// The strip is the panel's bottom six rows. At height 60 the loop checks rows 54 to 58 at both
// ends of the gradient and leaves the last row, 59, unchecked.
TEST(WizardInfoPanel, TheGradientRunsFromNavyToWhiteOverTheBottomStrip) {
    TWizardInfoPanel panel;
    // With 255 columns the x positions run from 0 to 254, so the gradient has 254 steps and its
    // middle is exactly column 127.
    panel.resize(255, 60);
    panel.SetComments({"one"});
    QImage image = panel.grab().toImage();
    // The pixel positions below are device pixels. On a scaled display the grabbed image would be
    // larger than the widget, and the test stops here rather than compare the wrong columns.
    ASSERT_EQ(image.width(), 255);
    for (int y = 60 - 6; y < 60 - 1; ++y) {
        EXPECT_EQ(image.pixelColor(0, y), QColor(0, 0, 128)) << "row " << y;
        EXPECT_EQ(image.pixelColor(254, y), QColor(255, 255, 255)) << "row " << y;
    }
    EXPECT_EQ(image.pixelColor(127, 57), panel.BandColor(127));
    // Halfway, red and green are 127.5 and become 128. Blue starts at 128 instead of 0, so it
    // reaches 128 + 63.5 = 191.5 and becomes 192.
    EXPECT_EQ(panel.BandColor(127), QColor(128, 128, 192)) << "127 * 255 / 254 rounds up";
    // Above the strip the panel is white.
    EXPECT_EQ(image.pixelColor(5, 2), QColor(Qt::white));
}

struct CommentCase {
    QStringList Comments;
    int PageIndex;
    QString Shown;
};

TEST(WizardInfoPanel, ShowsTheCommentOfItsPageOrTheLastOrAPlaceholder) {
    // One case for each way the text is chosen: index 1 lies inside the list, index 7 is past the
    // end of three comments and takes the last, and an empty list has nothing to fall back on but
    // the placeholder.
    const CommentCase cases[] = {
        {{"a", "b", "c"}, 1, "b"},
        {{"a", "b", "c"}, 7, "c"},
        {{}, 0, "Some comment text"},
    };
    for (const CommentCase& c : cases) {
        TWizardInfoPanel panel;
        panel.SetComments(c.Comments);
        panel.SetPageIndex(c.PageIndex);
        EXPECT_EQ(panel.CurrentComment(), c.Shown);
    }
}

TEST(LinkLabel, AClickOpensTheAddressAndMarksItVisited) {
    TUiScope scope;
    // The expectation has to be queued before the click, because a call that finds no matching
    // expectation fails the test.
    scope.Ui().ExpectOpen("https://example.invalid/x");
    TAPLinkLabel label;
    label.setText("link");
    label.SetURL("https://example.invalid/x");
    label.resize(100, 20);
    EXPECT_EQ(label.FontColor(), label.palette().color(QPalette::Link));
    EXPECT_TRUE(label.font().underline());
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_TRUE(label.Visited());
    // No real pointer moves here, so Leave is sent by hand. The visited colour is checked in the
    // state the label has once the pointer is off it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.FontColor(), label.ColorLinkUp());
}

// A label without an address still emits its signal and still turns to the visited colour; only
// the opening is left out.
TEST(LinkLabel, WithoutAnAddressAClickOpensNothing) {
    TUiScope scope;  // no call expected
    TAPLinkLabel label;
    label.resize(100, 20);
    int clicks = 0;
    QObject::connect(&label, &TAPLinkLabel::clicked, [&] { ++clicks; });
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.FontColor(), label.palette().color(QPalette::LinkVisited));
    // Setting the colour takes effect at once, without a further mouse event, and also on a label
    // that was already clicked.
    label.SetColorLink(Qt::darkGreen);
    EXPECT_EQ(label.FontColor(), QColor(Qt::darkGreen));
}

// The link colours come from the palette, also when it changes to a dark
// one; a colour set on the label stays.
TEST(LinkLabel, TakesTheLinkColoursOfThePalette) {
    // The palette is set on the parent window and reaches the label through Qt's inheritance, as a
    // change of theme would. The window also owns the label and deletes it.
    QWidget window;
    auto* label = new TAPLinkLabel(&window);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(48, 48, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Link, QColor(120, 180, 255));
    dark.setColor(QPalette::LinkVisited, QColor(200, 150, 255));
    window.setPalette(dark);
    EXPECT_EQ(label->FontColor(), QColor(120, 180, 255));
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(label->FontColor(), label->ColorLinkDown());
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(label->FontColor(), QColor(120, 180, 255));
    label->SetColorLinkUp(Qt::yellow);
    // The label has no address, so this click only makes it visited and no scripted UI is needed.
    // The yellow set just before must then win over the palette's LinkVisited colour.
    QTest::mouseClick(label, Qt::LeftButton);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(label->FontColor(), QColor(Qt::yellow));
}

// A link no browser can open says so, as help does.
TEST(LinkLabel, AnAddressNoBrowserCanOpenIsReported) {
    TUiScope scope;
    // Expectations are answered in the order they are queued: first the opening, which reports
    // failure, then the box that follows from it.
    scope.Ui()
        .ExpectOpen("https://example.invalid/x", false)
        .ExpectMessage("No web browser could be started to open https://example.invalid/x.");
    TAPLinkLabel label;
    label.SetURL("https://example.invalid/x");
    label.resize(100, 20);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(scope.Ui().Calls().back().Type, TMsgDlgType::Error);
}

// The topic is set on the panel and not on the edit that has the focus, so finding 30 means
// climbing from the edit to its parent. Once the panel's topic is 0 as well, help is asked for
// with 0.
TEST(BaseDialog, F1FindsTheTopicOfTheNearestParentAndOkClosesWithOne) {
    TUiScope scope;
    scope.Ui().ExpectHelp(30).ExpectHelp(0);
    TfmBaseDialog dialog;
    auto* panel = new QWidget(dialog.DialogPanel());
    auto* edit = new QLineEdit(panel);
    SetHelpContext(panel, 30);
    dialog.show();
    edit->setFocus();
    QTest::keyClick(&dialog, Qt::Key_F1);
    SetHelpContext(panel, 0);
    QTest::keyClick(&dialog, Qt::Key_F1);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Escape closes with 2, not with the 0 of QDialog::Rejected, so callers can't compare the
    // result with Qt's own constant.
    EXPECT_EQ(dialog.result(), 2);
}

TEST(Help, APageThatIsNotInstalledIsReportedAndAnInstalledOneOpensInTheBrowser) {
    TUiScope scope;
    scope.Ui().ExpectMessage("is not installed").ExpectOpen(HelpFileName(20));
    // The real services are called directly, while the box and the browser call they lead to land
    // in the scripted UI. The second call needs page 20 to be present where HelpFileName points,
    // or it would end in the box too.
    TQtUiServices services;
    services.ShowHelp(987654);
    services.ShowHelp(20);
    EXPECT_NE(HelpFileName(20).find("/help/20.html"), std::string::npos);
}

// The registry tests below share this key. Each one opens its own TPrivateConfig first, so no
// value passes from one test to another or into the user's real settings.
const std::string kKey = "\\Software\\Velmora\\Tarnwick\\Test";

TEST(RegistryHelpers, SingleValuesRoundTripAndMissingOnesLeaveTheVariable) {
    TPrivateConfig config;
    // The variables start with values that differ from what is written later, so a read that did
    // nothing can't pass for one that worked.
    std::string text = "unchanged";
    int number = 7;
    bool flag = true;
    EXPECT_FALSE(ReadRegistryString(kKey, "Host", text));
    EXPECT_FALSE(ReadRegistryInteger(kKey, "T", number));
    EXPECT_FALSE(ReadRegistryString("", "Host", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(number, 7);
    WriteRegistryString(kKey, "Host", "DB1\\SQLEXPRESS");
    WriteRegistryInteger(kKey, "T", 15);
    WriteRegistryBool(kKey, "SpecAuth", false);
    // A value without a name is dropped silently; the last line of the test checks that nothing
    // was stored under the empty name.
    WriteRegistryString(kKey, "", "ignored");
    EXPECT_TRUE(ReadRegistryString(kKey, "Host", text));
    EXPECT_EQ(text, "DB1\\SQLEXPRESS");
    EXPECT_TRUE(ReadRegistryInteger(kKey, "T", number));
    EXPECT_EQ(number, 15);
    EXPECT_TRUE(ReadRegistryBool(kKey, "SpecAuth", flag));
    EXPECT_FALSE(flag);
    // A value that is there but is no number raises, unlike a missing one, which returns false and
    // leaves the variable alone.
    EXPECT_THROW(ReadRegistryInteger(kKey, "Host", number), ERegistryException);
    EXPECT_FALSE(CurrentUserRegistry().ValueExists(kKey, ""));
}

TStringList List(std::initializer_list<const char*> items) {
    TStringList list;
    for (const char* i : items)
        list.Add(i);
    return list;
}

// Copies the list into a vector so that a failed comparison prints the items.
std::vector<std::string> Items(const TStringList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list[i]);
    return items;
}

TEST(RegistryHelpers, ListsAreMostRecentlyUsedListsUnderLetterNames) {
    TPrivateConfig config;
    const std::string key = kKey + "\\Hosts";
    TStringList list{List({"stale"})};
    ReadRegistryStrings(&list, key);
    EXPECT_EQ(list.Count(), 0) << "a missing key clears the list";

    TStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.Add("h" + std::to_string(i));
    // The limit of 10 also cuts the caller's list, not just what is stored: twelve items go in,
    // ten remain, and they are named A to J.
    WriteRegistryStrings(&twelve, "", key, 10);
    EXPECT_EQ(twelve.Count(), 10);
    std::vector<std::string> names = CurrentUserRegistry().GetValueNames(key);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));

    TStringList three{List({"x", "y", "z"})};
    // The second argument is the entry just used. It is already in the list, so it moves from the
    // end to the front and the others keep their order.
    WriteRegistryStrings(&three, "z", key, 10);
    EXPECT_EQ(Items(three), (std::vector<std::string>{"z", "x", "y"})) << "moved, not duplicated";
    // The write before left ten values under this key. Reading back just three shows that a write
    // replaces the whole list instead of overwriting the first names.
    ReadRegistryStrings(&list, key);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"z", "x", "y"})) << "old values K and beyond are gone";

    TStringList many;
    for (int i = 0; i < 27; ++i)
        many.Add("n" + std::to_string(i));
    WriteRegistryStrings(&many, "", key, 0);
    EXPECT_EQ(many.Count(), 27) << "no cut at 0";
    // Names count up from "A" by character code, so the 27th is 65 + 26 = 91, which is "[" and no
    // longer a letter.
    EXPECT_TRUE(CurrentUserRegistry().ValueExists(key, "["));

    TStringList numbered{List({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"})};
    // With a "%d" format the names are the numbers 0 to 10. Reading goes by the names in text
    // order, 0, 1, 10, 2, so the eleventh item, "k", comes back third.
    WriteRegistryStrings(&numbered, "", key, 0, "%d");
    ReadRegistryStrings(&list, key);
    ASSERT_EQ(list.Count(), 11);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "b") << "\"1\"";
    EXPECT_EQ(list[2], "k") << "\"10\" sorts before \"2\"";
}

TEST(SystemHelpers, SafeNamesAndFolders) {
    // A separator becomes a space unless a space already stands before it, and a leading one
    // disappears: in "C:\Data" the colon gives the space and the backslash adds none. A typed
    // space is kept, which is why "a: b" ends up with two.
    const std::pair<const char*, const char*> cases[] = {
        {"dbo/Orders", "dbo Orders"}, {"C:\\Data", "C Data"}, {"/x", "x"},     {"a//b", "a b"},
        {"x /y", "x y"},              {"a: b", "a  b"},       {"plain", "plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MakeSafeName(in), out) << in;
    // The questions that make sense only on Windows get neutral answers, an empty path or 0, and
    // so does an unknown folder number.
    EXPECT_EQ(GetQuickLaunchFolder(), "");
    EXPECT_EQ(GetWindowsVersionKind(), 0);
    EXPECT_EQ(GetSpecialFolderPath(12345), "");
    TPrivateConfig config;
    EXPECT_EQ(GetCommonAppDataFolder(), config.Folder() + "/.config");
}

// A leading "~/" or "~" alone is the home folder, as Linux file fields take
// it; every other "~" is a plain character.
TEST(SystemHelpers, ALeadingTildeIsTheHomeFolder) {
    TPrivateConfig config;
    // The trailing delimiter is taken off so that the expected paths below, built as home + "/",
    // hold exactly one slash.
    const std::string home = ExcludeTrailingPathDelimiter(config.Folder());
    const std::pair<std::string, std::string> cases[] = {
        {"~", home},
        {"~/", home + "/"},
        {"~/Exports", home + "/Exports"},
        {"~/Exports/~/x.csv", home + "/Exports/~/x.csv"},
        {"~bob/Exports", "~bob/Exports"},
        {"~~", "~~"},
        {"a~b", "a~b"},
        {"/data/~/x", "/data/~/x"},
        {" ~/x", " ~/x"},
        {"Exports", "Exports"},
        {"", ""},
    };
    for (const auto& [typed, meant] : cases)
        EXPECT_EQ(ExpandHomeFolder(typed), meant) << typed;
}

// A run-time text never widens the label's page: the label makes do with
// a few characters, cuts a longer line with "…" and then shows the whole
// text as its tip; text() stays whole.
TEST(ElidedLabel, ALongTextIsCutWithItsWholeTextInTheTip) {
    TElidedLabel label;
    const QString longText = "The filename template cannot be used: " + QString(200, 'x') + "\nsecond line";
    label.setText("short");
    // The least width for a short text is the yardstick: the long text set next must give the same
    // number.
    const int narrow = label.minimumSizeHint().width();
    label.setText(longText);
    EXPECT_EQ(label.minimumSizeHint().width(), narrow) << "the text does not set the least width";
    EXPECT_GE(label.sizeHint().width(), QFontMetrics(label.font()).horizontalAdvance(QString(200, 'x')));
    EXPECT_EQ(label.minimumSizeHint().height(), label.sizeHint().height()) << "every line keeps its height";
    // The label gets its full height and too little width, so width alone forces the cut. Each
    // line is cut by itself: the 200 x's lose their end, while "second line" fits into 200 pixels
    // and stays whole.
    label.resize(200, label.sizeHint().height());
    EXPECT_TRUE(label.Elided());
    EXPECT_EQ(label.text(), longText);
    const QStringList shown = label.ShownText().split('\n');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].endsWith(QChar(0x2026))) << shown[0].toStdString();
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown[0]), 200);
    EXPECT_EQ(shown[1], "second line");
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.Elided()) << "room for the whole text: nothing cut";
}

TEST(SystemHelpers, RunAsAdministratorStartsTheProgramThroughTheShellServices) {
    TUiScope scope;
    // No program start is queued, so the scripted UI reports a failure, and the macro catches it.
    // The test passes only if the call really reached the UI services.
    EXPECT_NONFATAL_FAILURE(RunAsAdministrator(nullptr, "Ostrevin", {"40"}), "unexpected program start");
}

TEST(ShellServices, AProgramThatIsNotThereRaisesAndEmptyTargetsOpenNothing) {
    TDefaultShellServices shell;
    EXPECT_THROW(shell.StartProgram("/nonexistent/tarnwick-no-such-program", {"x"}), EOSError);
    EXPECT_FALSE(shell.OpenDocument(""));
    EXPECT_FALSE(shell.MoveToTrash(""));
}

// An opener that starts but opens nothing is said, as one that cannot start
// is: xdg-open's exit code 3 (no program is set up for the target) and any
// other error each come in an error box; a success says nothing.
TEST(ShellServices, AnOpenerThatEndsWithAnErrorIsSaid) {
    testsupport::TempDir dir;
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    // Ends with the exit code its target's name gives.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit \"$(basename \"$1\")\"\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The folder goes in front so that the script is found before any installed xdg-open. The old
    // PATH stays behind it because the script itself calls basename.
    TEnvScope path("PATH", bin + ":" + std::getenv("PATH"));
    TUiScope scope;
    TQtUiServices real;
    scope.Ui().ExpectMessage("No program is set up to open " + dir.file("3") + ": xdg-open found none (exit code 3).");
    EXPECT_TRUE(real.OpenDocument(dir.file("0")));
    // True means only that the opener was started. Its exit code arrives later through the event
    // loop, which is why the box is waited for and not checked right away.
    EXPECT_TRUE(real.OpenDocument(dir.file("3")));
    EXPECT_TRUE(WaitFor([&] { return scope.Ui().AllAnswered(); })) << scope.Ui().Remaining();
    // One call for two openings: the target "0" ended with success and raised no box.
    ASSERT_EQ(scope.Ui().Calls().size(), 1u);
    EXPECT_EQ(scope.Ui().Calls()[0].Type, TMsgDlgType::Error);
    scope.Ui().ExpectMessage("xdg-open could not open " + dir.file("4") + " (exit code 4).");
    EXPECT_TRUE(real.OpenDocument(dir.file("4")));
    EXPECT_TRUE(WaitFor([&] { return scope.Ui().AllAnswered(); })) << scope.Ui().Remaining();
}

// The trash: the plain one deletes, an installed function replaces it, and
// Qt's (the one the program installs) keeps the file in the user's trash.
TEST(ShellServices, TheTrashDeletesWithoutADesktopAndOtherwiseGoesThroughTheInstalledFunction) {
    TPrivateConfig config;
    const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Whether the variable was set is kept apart from its text, so that the end can unset it again
    // instead of leaving it set but empty.
    const bool hadData = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", (config.Folder() + "/.local/share").c_str(), 1);
    const std::string file = config.Folder() + "/report.frf", folder = config.Folder() + "/old";
    auto write = [](const std::string& path, const char* text) { std::ofstream(path, std::ios::binary) << text; };
    TDefaultShellServices shell;

    write(file, "one");
    std::filesystem::create_directories(folder + "/inner");
    write(folder + "/inner/x", "x");
    EXPECT_TRUE(shell.MoveToTrash(file));
    EXPECT_TRUE(shell.MoveToTrash(folder));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(shell.MoveToTrash(file)) << "nothing there to delete";

    std::vector<std::string> asked;
    write(file, "two");
    // The result tells whether a function was installed before: false here, and true when the
    // desktop trash takes this one's place below. The function's own answer, false, is passed on
    // by MoveToTrash, and the file stays.
    EXPECT_FALSE(SetMoveToTrash([&asked](const std::string& path) {
        asked.push_back(path);
        return false;
    })) << "the plain delete was installed";
    EXPECT_FALSE(shell.MoveToTrash(file));
    EXPECT_EQ(asked, std::vector<std::string>{file});
    EXPECT_TRUE(std::filesystem::exists(file));

    // The data folder does not exist yet: the trash is made there, not in
    // the current folder.
    ASSERT_FALSE(std::filesystem::exists(config.Folder() + "/.local/share"));
    EXPECT_TRUE(SetMoveToTrash(MoveToDesktopTrash));
    EXPECT_TRUE(shell.MoveToTrash(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The desktop trash keeps the file itself under "files" and a record with the same name plus
    // ".trashinfo" under "info"; both must be there.
    std::ifstream trashed(config.Folder() + "/.local/share/Trash/files/report.frf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(trashed), {}), "two");
    EXPECT_TRUE(std::filesystem::exists(config.Folder() + "/.local/share/Trash/info/report.frf.trashinfo"));
    EXPECT_FALSE(MoveToDesktopTrash(file));
    // The installed function outlives the test, so it is cleared here; an empty one brings back
    // the plain delete for the tests that follow.
    SetMoveToTrash({});
    if (hadData)
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(EditionConstants, TitlesKeyAndConsoleCommandLine) {
    const TBaseAppConsts* consts = GetAppConsts();
    ASSERT_NE(consts, nullptr);
    EXPECT_NE(dynamic_cast<const TMsExportAppConsts*>(consts), nullptr);
    EXPECT_EQ(consts->Title(), "Tarnwick");
    EXPECT_EQ(consts->ConsoleExeName(), "tarnwick_capp");
    EXPECT_EQ(consts->ApplicationId(), 40);
    EXPECT_EQ(consts->GetRegistryKey(), "\\Software\\Velmora\\Tarnwick");
    // The last argument is true in both calls, yet "/O" appears only together with the log, so
    // without logging the line is just the project file. A quote inside the path is doubled.
    EXPECT_EQ(consts->BuildConsoleCommandLine("/p/a\"b.xml", false, "/l/log.txt", true), "\"/p/a\"\"b.xml\"");
    EXPECT_EQ(consts->BuildConsoleCommandLine("/p/a.xml", true, "/l/log.txt", true),
              "\"/p/a.xml\" -log=\"/l/log.txt\" /O");
    RegisterEditionConsts();
    EXPECT_EQ(GetAppConsts(), consts) << "registering again keeps the first";
}

}  // namespace
