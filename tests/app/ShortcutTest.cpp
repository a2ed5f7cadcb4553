// The desktop launcher of a saved project, the start of the scheduling
// program, the save dialog that runs both, and the about box. Launchers are
// checked with desktop-file-validate and their Exec line split in python3
// by the Desktop Entry quoting rules.

#include "AppTestSupport.h"

#include "app/AboutF.h"
#include "app/FileNameEdit.h"
#include "app/MsExportAppConsts.h"
#include "app/ProjectDialogs.h"
#include "app/ShortcutDialogs.h"
#include "ui/APLinkLabel.h"
#include "engine/BaseOptions.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using apptest::TPrivateConfig;
using apptest::TUiScope;
using testsupport::TempDir;

// argv: launcher. Prints Name, then each Exec argument on a line of its
// own (as JSON strings), after the Desktop Entry rules: the string escapes
// of the value, then the quoting, then %% as %.
const char* const kSplitExec = R"PY(
import json, sys
def unescape(v):
    out, i = '', 0
    while i < len(v):
        c = v[i]
        if c == '\\' and i + 1 < len(v):
            out += {'s': ' ', 'n': '\n', 't': '\t', 'r': '\r', '\\': '\\'}.get(v[i + 1], '\\' + v[i + 1]); i += 2
        else:
            out += c; i += 1
    return out
entry, group = {}, None
for line in open(sys.argv[1], encoding='utf-8').read().split('\n'):
    if line.startswith('['): group = line; continue
    if group == '[Desktop Entry]' and '=' in line:
        k, v = line.split('=', 1); entry[k] = unescape(v)
args, cur, i, quoted, have = [], '', 0, False, False
e = entry['Exec']
while i < len(e):
    c = e[i]
    if quoted:
        if c == '\\' and i + 1 < len(e) and e[i + 1] in '"`$\\': cur += e[i + 1]; i += 2; continue
        if c == '"': quoted = False
        else: cur += c
    elif c == '"': quoted = True; have = True
    elif c == ' ':
        if have or cur: args.append(cur); cur, have = '', False
    elif c in '`$\\"\'<>~|&;*?#()': print('unquoted reserved character %r' % c); sys.exit(2)
    else: cur += c
    i += 1
if have or cur: args.append(cur)
for a in args:
    if '%' in a.replace('%%', ''): print('field code in %r' % a); sys.exit(2)
print(json.dumps(entry['Name']))
for a in args: print(json.dumps(a.replace('%%', '%')))
for k in ('Type', 'Terminal', 'Path'): print(json.dumps(entry.get(k)))
)PY";

// Reads a launcher back as a flat list: the Name, the Exec arguments with the runner first, then
// Type, Terminal and Path. The script's JSON output goes through a second Python run that ends
// each value with a NUL, so a value holding a line break or odd characters still comes back as one
// part.
std::vector<std::string> SplitLauncher(const std::string& launcher) {
    testsupport::CommandResult r = testsupport::RunPython(kSplitExec, {launcher});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    testsupport::CommandResult j = testsupport::RunPython(
        "import json, sys\nfor l in sys.stdin.read().splitlines(): sys.stdout.write(json.loads(l) + '\\0')", {},
        r.out);
    std::vector<std::string> parts;
    size_t pos = 0;
    // Each part runs up to its closing NUL, so "a\0b\0" gives a and b. An empty value stays in the
    // list as an empty string and keeps the later positions right.
    for (size_t end; (end = j.out.find('\0', pos)) != std::string::npos; pos = end + 1)
        parts.push_back(j.out.substr(pos, end - pos));
    return parts;
}

// Gives an empty string for an accepted launcher and the validator's output otherwise, so that a
// failed comparison with "" prints the reason. The word "error" in the output counts as a refusal
// even when the exit code is 0.
std::string Validate(const std::string& launcher) {
    testsupport::CommandResult r = testsupport::Run({"desktop-file-validate", launcher});
    return r.exitCode == 0 && r.out.find("error") == std::string::npos ? "" : r.out + r.err;
}

// The constructor body runs after the members are built, so dir exists by the time the application
// folder is made in it.
struct TShortcutScope {
    TShortcutScope() {
        RegisterEditionConsts();
        // The blank in the folder name makes the runner's own path need quoting in Exec. The slash
        // at the end lets the tests append file names directly, and the launcher's Path is
        // compared with this exact text.
        app = dir.file("app folder") + "/";
        std::filesystem::create_directories(app);
    }
    // Ends in exactly one slash, because it is compared as text with ExtractFilePath of the
    // launcher.
    std::string Desktop() const { return ExcludeTrailingPathDelimiter(config.Folder()) + "/Desktop/"; }
    TPrivateConfig config;
    TUiScope scope;
    TempDir dir;
    std::string app;
};

// One run of the shortcut dialog: the project and log file given to Execute, the two boxes set in
// the dialog, and the arguments expected in the launcher.
struct TLaunchCase {
    std::string Project;
    bool EnableLog;
    std::string Log;
    bool OpenLog;
    std::vector<std::string> Arguments;  // after the runner
};

// Runs the dialog as a user would, then checks the written launcher three ways: by the validator,
// by splitting its Exec line back into arguments, and by its file mode.
TEST(DesktopShortcut, ExecHoldsTheRunnerAndItsArgumentsWhateverThePathsHold) {
    // Holds characters that Exec treats specially. The backslash needs two layers of escaping:
    // back\slash becomes back\\slash by the quoting and back\\\\slash by the string escapes of the
    // value. The percent sign has to be doubled, or it would start a field code.
    const std::string odd = "/data/My \"Sales\" $HOME `id` back\\slash 100%/";
    const TLaunchCase cases[] = {
        {odd + "p.xml", true, odd + "log.txt", true, {odd + "p.xml", "-log=" + odd + "log.txt", "/O"}},
        {odd + "p.xml", true, "/tmp/l o g.txt", false, {odd + "p.xml", "-log=/tmp/l o g.txt"}},
        // Without logging the project is the only argument, also with the
        // log to be opened.
        {"/plain/p.xml", false, "/tmp/log.txt", true, {"/plain/p.xml"}},
    };
    // All three projects are called p.xml and so give the same launcher name; a scope of its own
    // keeps each case from finding the launcher of the case before.
    for (const TLaunchCase& c : cases) {
        TShortcutScope s;
        // The handler has to be registered before Execute, which does not return until the dialog
        // is closed. The click on OK at its end is what writes the launcher.
        s.scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& dialog = static_cast<TfmCreateDesktopShortcut&>(d);
            EXPECT_EQ(dialog.ShortcutNameEdit()->text().toStdString(), "p (Tarnwick)");
            TConsoleOptionsFrame& f = *dialog.ConsoleOptions();
            EXPECT_EQ(f.ProjectFile(), c.Project);
            f.EnableLogBox()->setChecked(c.EnableLog);
            EXPECT_EQ(f.LogFileEdit()->isEnabled(), c.EnableLog);
            EXPECT_EQ(f.OpenLogFileBox()->isEnabled(), c.EnableLog);
            f.OpenLogFileBox()->setChecked(c.OpenLog);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        ASSERT_TRUE(TfmCreateDesktopShortcut::Execute("", c.Project, c.Log, s.app));
        const std::string launcher = s.Desktop() + "p (Tarnwick).desktop";
        ASSERT_TRUE(std::filesystem::exists(launcher));
        EXPECT_EQ(Validate(launcher), "");
        // Built in the order SplitLauncher returns. For the plain project that is the name, the
        // runner, /plain/p.xml, Application, true and the application folder.
        std::vector<std::string> want{"p (Tarnwick)", s.app + "tarnwick_capp"};
        want.insert(want.end(), c.Arguments.begin(), c.Arguments.end());
        want.insert(want.end(), {"Application", "true", s.app});
        EXPECT_EQ(SplitLauncher(launcher), want) << testsupport::ReadFile(launcher);
        struct stat st {};
        ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions. The launcher must be
        // executable as well as readable.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
}

// The file name is the shortcut's name up to its dot, with a slash or a leading dot turned into an
// underscore: a/b.c loses .c and becomes a_b. The stem is limited to 200 bytes. In the last case
// the é fills bytes 200 and 201, so the cut falls back to 199.
TEST(DesktopShortcut, FileNamesFollowTheNameAndStayInTheDesktopFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"Sales.2019 (Report)", "Sales.desktop"},
        {"Sales (Report)", "Sales (Report).desktop"},
        {"../../etc/evil", ""},
        {".hidden", "_hidden.desktop"},
        {"a/b.c", "a_b.desktop"},
        {std::string(300, 'x'), std::string(200, 'x') + ".desktop"},
        // Cut at a character boundary, not inside the two bytes of the é.
        {std::string(199, 'x') + "\xC3\xA9yyy", std::string(199, 'x') + ".desktop"},
    };
    TShortcutScope s;
    for (const auto& [name, file] : cases) {
        std::string link;
        ASSERT_TRUE(CreateShortcut(s.app + "tarnwick_capp", name, 1, {}, s.app, {"/p.xml"}, {}, link)) << name;
        EXPECT_EQ(ExtractFilePath(link), s.Desktop()) << name;
        // For the name that tries to climb out of the folder only the folder is checked, so its
        // exact file name is left open.
        if (!file.empty()) {
            EXPECT_EQ(ExtractFileName(link), file);
        }
        EXPECT_TRUE(IsValidUtf8(ExtractFileName(link))) << name;
        EXPECT_EQ(Validate(link), "") << name;
        // Shortening and replacing touch the file name only; the Name entry keeps even the 300
        // characters whole.
        EXPECT_EQ(SplitLauncher(link).at(0), name) << "the whole name is the launcher's name";
    }
    // The Quick Launch bar and unknown places write nothing.
    std::string link = "unchanged";
    for (uint8_t location : {0, 2})
        EXPECT_FALSE(CreateShortcut("/x", "n", location, {}, {}, {}, {}, link));
    // A refused location returns false and leaves the output parameter as it was.
    EXPECT_EQ(link, "unchanged");
}

TEST(DesktopShortcut, AFolderOrFileThatCannotBeWrittenIsShownAndTheDialogStaysOpen) {
    TShortcutScope s;
    // The desktop folder is missing: it is made.
    ASSERT_FALSE(std::filesystem::exists(s.Desktop()));
    std::string link;
    ASSERT_TRUE(CreateShortcut("/x/tarnwick_capp", "First", 1, {}, {}, {"/p.xml"}, {}, link));
    EXPECT_TRUE(std::filesystem::exists(link));
    // No working folder was passed, so it is taken from the runner's path: /x/tarnwick_capp gives
    // /x/. Path is the last value SplitLauncher returns.
    EXPECT_EQ(SplitLauncher(link).back(), "/x/") << "the runner's folder is the working folder";
    // A launcher name taken by a folder cannot be written.
    std::filesystem::create_directories(s.Desktop() + "Taken.desktop");
    // The message is expected from inside the handler, just before the click that causes it. The
    // click returns once the message is answered, so the visibility check after it sees the dialog
    // as the failure left it.
    s.scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& dialog = static_cast<TfmCreateDesktopShortcut&>(d);
        dialog.ShortcutNameEdit()->setText("Taken");
        s.scope.Ui().ExpectMessage("Taken.desktop");
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "stays open";
        // Blank names and an empty log file keep OK disabled.
        dialog.ShortcutNameEdit()->setText("   ");
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        // A good name again, so that the empty log file alone is what disables OK next.
        dialog.ShortcutNameEdit()->setText("Fine");
        dialog.ConsoleOptions()->SetLogFile("");
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        // The log file counts only while logging is on, so switching it off makes the empty name
        // acceptable.
        dialog.ConsoleOptions()->EnableLogBox()->setChecked(false);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        dialog.done(2);
    });
    EXPECT_FALSE(TfmCreateDesktopShortcut::Execute("", "/p.xml", "/log.txt", s.app));
    // A desktop folder that cannot be made.
    std::filesystem::remove_all(s.Desktop());
    // A plain file at the folder's path makes creating the folder fail. This failure is thrown as
    // EInOutError, while an unsupported location only returns false.
    testsupport::WriteFile(ExcludeTrailingPathDelimiter(s.Desktop()), "a file");
    try {
        CreateShortcut("/x", "n", 1, {}, {}, {}, {}, link);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find("Desktop"), std::string::npos) << e.Message();
    }
}

// The save dialog with both boxes: the project is written first, then the
// shortcut dialog runs (its Cancel stops nothing), then the scheduler.
TEST(SaveProjectDialog, WritesTheProjectThenOffersTheShortcutThenStartsTheScheduler) {
    TShortcutScope s;
    const std::string record = s.dir.file("ostrevin-args.txt");
    // The script stands in for the scheduler and writes its arguments one per line. It writes to a
    // .part file and renames it at the end, so the record appears only once it is complete and can
    // be read as soon as it exists.
    testsupport::WriteFile(s.app + "Ostrevin", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record + ".part\"\nmv \"" +
                                                   record + ".part\" \"" + record + "\"\n");
    std::filesystem::permissions(s.app + "Ostrevin", std::filesystem::perms::owner_all);
    const std::string project = s.dir.file("Sales.xml");
    std::vector<std::string> steps;
    TBaseOptions options;
    options.LogDirectory = "/var/log/tw";
    s.scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& dialog = static_cast<TfmSaveProjectDialog&>(d);
        dialog.ApplicationFolder = s.app;
        EXPECT_TRUE(dialog.ShortcutBox()->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.ScheduleBox()->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.ScheduleBox()->text().toStdString(), "Schedule a task for Tarnwick to perform this project");
        dialog.ShortcutBox()->setChecked(true);
        dialog.ScheduleBox()->setChecked(true);
        // The blanks around the path must be gone in the save callback, the shortcut dialog, the
        // returned file name and the scheduler's arguments.
        dialog.FileNameEdit()->setText(QString::fromStdString("  " + project + "  "));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    s.scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& shortcut = static_cast<TfmCreateDesktopShortcut&>(d);
        steps.push_back("shortcut");
        EXPECT_EQ(shortcut.ConsoleOptions()->ProjectFile(), project);
        // The proposed log file is log.txt in the options' LogDirectory.
        EXPECT_EQ(shortcut.ConsoleOptions()->LogFile(), "/var/log/tw/log.txt");
        shortcut.done(2);
    });
    s.scope.Ui().ExpectStart(s.app + "Ostrevin", true);
    std::string file = "old.xml";
    ASSERT_TRUE(TfmSaveProjectDialog::Execute(file, options, [&](const std::string& name) {
        steps.push_back("save " + name);
        testsupport::WriteFile(name, "<project/>");
        return true;
    }));
    EXPECT_EQ(file, project);
    // The callback and the second dialog both add to steps, which proves that the project was
    // written before the shortcut was offered.
    EXPECT_EQ(steps, (std::vector<std::string>{"save " + project, "shortcut"}));
    // Asserted first, because Calls().back() needs at least one recorded call.
    ASSERT_TRUE(s.scope.Ui().AllAnswered()) << s.scope.Ui().Remaining();
    EXPECT_EQ(s.scope.Ui().Calls().back().Arguments, (std::vector<std::string>{"40", project}));
    // The started script runs as a process of its own, so its record may appear after Execute has
    // returned.
    ASSERT_TRUE(apptest::WaitFor([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(testsupport::ReadFile(record), "40\n" + project + "\n");
}

// The scheduler gets the file it is given: a name that ends in a blank
// keeps it.
TEST(SaveProjectDialog, TheSchedulerGetsTheProjectFileAsGiven) {
    TShortcutScope s;
    s.scope.Ui().ExpectStart(s.app + "Ostrevin", false);
    // Called directly, since the save dialog trims blanks around the name and could not pass this
    // one on.
    StartScheduler(s.app, s.dir.file("Sales.xml "));
    ASSERT_TRUE(s.scope.Ui().AllAnswered()) << s.scope.Ui().Remaining();
    EXPECT_EQ(s.scope.Ui().Calls().back().Arguments, (std::vector<std::string>{"40", s.dir.file("Sales.xml ")}));
}

// No Ostrevin file is put into the application folder here, so the start fails after the project
// has been saved. The message must name the full path that was tried.
TEST(SaveProjectDialog, AMissingSchedulerIsNamedTheProjectStaysAndTheDialogStaysOpen) {
    TShortcutScope s;
    const std::string project = s.dir.file("Sales.xml");
    TBaseOptions options;
    options.AskSaveProject = true;
    s.scope.Ui().ExpectDialog([&](QDialog& d) {
        auto& dialog = static_cast<TfmSaveProjectDialog&>(d);
        dialog.ApplicationFolder = s.app;
        dialog.ScheduleBox()->setChecked(true);
        dialog.DontShowAgainBox()->setChecked(true);
        dialog.FileNameEdit()->setText(QString::fromStdString(project));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        dialog.done(2);
    });
    s.scope.Ui().ExpectStart("Ostrevin", true);
    s.scope.Ui().ExpectMessage(s.app + "Ostrevin");
    std::string file;
    EXPECT_FALSE(TfmSaveProjectDialog::Execute(file, options, [&](const std::string& name) {
        testsupport::WriteFile(name, "<project/>");
        return true;
    }));
    EXPECT_TRUE(std::filesystem::exists(project));
    // The box against asking again was ticked, but the dialog ended with 2 and not with OK, so the
    // choice is not taken over.
    EXPECT_TRUE(options.AskSaveProject) << "cancelled: the options stay";
}

TEST(AboutBox, CaptionLinksAndKeysThatCloseIt) {
    // This test has no TShortcutScope, whose constructor does this for the others.
    RegisterEditionConsts();
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        TUiScope scope;
        scope.Ui().ExpectDialog([&](QDialog& d) {
            auto& about = static_cast<TfmAbout&>(d);
            EXPECT_EQ(about.windowTitle().toStdString(), "About Tarnwick");
            EXPECT_EQ(about.AppName()->text().toStdString(), "Tarnwick");
            EXPECT_FALSE(about.AppIcon()->pixmap().isNull());
            for (TAPLinkLabel* link : {about.CompanyHomePage(), about.ProductHomePage()}) {
                EXPECT_FALSE(link->URL().empty());
                EXPECT_EQ(link->text().toStdString(), link->URL());
            }
            EXPECT_NE(about.Notice()->text().toStdString().find("Velmora"), std::string::npos);
            EXPECT_FALSE(about.Version()->text().isEmpty());
            QTest::keyClick(&about, static_cast<Qt::Key>(key));
            // Escape gives the same result as Return, although a plain QDialog would reject with
            // 0.
            EXPECT_EQ(about.result(), 1);
        });
        ShowAboutBox();
    }
}

}  // namespace
