/*
 * Writes a freedesktop launcher that runs the console program on a saved project, and starts the
 * scheduling program. The dialog gathers a name and the runner's options; on OK these pass through
 * BuildConsoleArguments into CreateShortcut, which builds the text with DesktopEntryText and
 * writes it under the name from DesktopFileNameOf. Escaping happens in two layers whose order
 * matters: each Exec argument is quoted first, then the whole value is escaped as a desktop
 * string. Failures travel as exceptions up to OkClicked, which shows them and keeps the dialog
 * open.
 */
#include "app/ShortcutDialogs.h"

#include "app/FileNameEdit.h"
#include "app/ProjectDialogs.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// The longest launcher base name in bytes: the file and the work file
// written beside it (".<name>.XXXXXX.tmp") stay within 255 bytes.
constexpr size_t kMaxBaseBytes = 200;

}  // namespace

// The elements are left unquoted, because DesktopEntryText quotes each one; a log path with blanks
// therefore stays one argument. With logging off openLogFile has no effect: ("p.xml", true, "a
// b.txt", true) gives p.xml, "-log=a b.txt" and /O, while enableLog false gives p.xml alone.
std::vector<std::string> BuildConsoleArguments(const std::string& projectFile, bool enableLog,
                                               const std::string& logFile, bool openLogFile) {
    std::vector<std::string> args{projectFile};
    if (enableLog) {
        args.push_back("-log=" + logFile);
        if (openLogFile)
            args.push_back("/O");
    }
    return args;
}

// This is only the inner layer. The result still has to go through EscapeDesktopString, which
// doubles the backslashes added here, so one backslash in the argument ends up as four in the
// file.
std::string QuoteDesktopExecArgument(const std::string& argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        // A single % starts a field code in an Exec value (such as %f), so a literal one is
        // written twice: 50% becomes 50%%.
        if (c == '%')
            out += '%';
    }
    out += '"';
    return out;
}

// Each entry takes one line of the launcher, so a raw line feed in a name or path would end the
// value early and turn the rest into a line of its own.
std::string EscapeDesktopString(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DesktopFileNameOf(const std::string& name) {
    std::string safe = name;
    for (char& c : safe)
        if (c == '/')
            c = '_';
    // Stops at the first character that is not a dot: "..a.b" becomes "__a.b". Afterwards a dot
    // can't be at position 0, so the search below never takes a leading dot for the start of an
    // extension.
    for (char& c : safe) {
        if (c != '.')
            break;
        c = '_';
    }
    const size_t dot = safe.rfind('.');
    std::string base = dot == std::string::npos ? safe : safe.substr(0, dot);
    // The suffix adds 8 bytes, giving at most 208, and the dot, six random characters and ".tmp"
    // of the work file add 12 more: 220, within the limit of 255.
    if (base.size() > kMaxBaseBytes) {
        size_t cut = 0;
        // Steps by whole characters and remembers the last end that still fits. With 199 ASCII
        // bytes followed by a two-byte character, next reaches 201, the loop stops and cut stays
        // 199, so no character is split.
        for (size_t pos = 0; pos < base.size();) {
            size_t next = pos;
            Utf8Next(base, next);
            if (next > kMaxBaseBytes)
                break;
            cut = pos = next;
        }
        base.resize(cut);
    }
    if (base.empty())
        base = "_";
    return base + ".desktop";
}

// The target becomes the first word of Exec and the arguments follow, each in its own quotes with
// a blank between.
std::string DesktopEntryText(const std::string& name, const std::string& target,
                             const std::vector<std::string>& arguments, const std::string& workingDir,
                             const std::string& description) {
    std::string exec = QuoteDesktopExecArgument(target);
    for (const std::string& a : arguments)
        exec += " " + QuoteDesktopExecArgument(a);
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.0\n";
    text += "Name=" + EscapeDesktopString(name) + "\n";
    if (!description.empty())
        text += "Comment=" + EscapeDesktopString(description) + "\n";
    // Escaping comes after quoting because a reader undoes them in the opposite order. A target
    // /opt/a$b is quoted as "/opt/a\$b" and written as "/opt/a\\$b".
    text += "Exec=" + EscapeDesktopString(exec) + "\n";
    text += "Path=" + EscapeDesktopString(workingDir) + "\n";
    text += "Terminal=true\n";
    return text;
}

bool CreateShortcut(const std::string& target, const std::string& name, uint8_t location,
                    const std::string& subFolder, const std::string& workingDir,
                    const std::vector<std::string>& arguments, const std::string& description,
                    std::string& linkPath) {
    if (location != 1)
        return false;  // no Quick Launch bar here
    std::string folder = GetDesktopFolder();
    if (!subFolder.empty())
        folder = IncludeTrailingPathDelimiter(folder) + subFolder;
    if (!ForceDirectories(ExcludeTrailingPathDelimiter(folder)))
        throw EInOutError(FormatLocalizedString("sCannotCreateDesktopFolder", "Cannot create the folder \"%s\". %s",
                                                {folder, SysErrorMessage(GetLastError())}));
    // Only the file name is altered to suit the file system; the Name entry inside the launcher
    // keeps the shortcut name as given.
    const std::string path = IncludeTrailingPathDelimiter(folder) + DesktopFileNameOf(name);
    const std::string working = workingDir.empty() ? ExtractFilePath(target) : workingDir;
    try {
        // The execute bits in 0755 matter because desktops commonly refuse to start a launcher
        // that is not executable.
        WriteFileAtomic(path, DesktopEntryText(name, target, arguments, working, description), 0755);
    } catch (const EInOutError& e) {
        throw EInOutError(FormatLocalizedString("sCannotWriteShortcut", "Cannot write the shortcut \"%s\".\r\n%s",
                                                {path, e.Message()}));
    }
    // Set only after the write succeeded, so a caller's linkPath is unchanged when an exception
    // leaves this function.
    linkPath = path;
    return true;
}

void StartScheduler(const std::string& applicationFolder, const std::string& projectFile) {
    const TBaseAppConsts* consts = GetAppConsts();
    // Without registered application constants the id is passed as 0, so the project file remains
    // the second argument.
    const int id = consts ? consts->ApplicationId() : 0;
    const std::string program = IncludeTrailingPathDelimiter(applicationFolder) + "Ostrevin";
    UiServices().StartProgram(program, {std::to_string(id), projectFile});
}

// Folder and extension are dropped: /data/Sales.xml with the full title T gives "Sales (T)".
std::string DefaultShortcutName(const std::string& projectFile) {
    const TBaseAppConsts* consts = GetAppConsts();
    return Format("%s (%s)", {ChangeFileExt(ExtractFileName(projectFile), ""),
                              consts ? consts->FullTitle() : std::string()});
}

// ---------------------------------------------------------------------------
// Console options

TConsoleOptionsFrame::TConsoleOptionsFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("ConsoleOptionsFrame");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    edProjectFile_ = new TcxFilenameEdit(this);
    edProjectFile_->setObjectName("edProjectFile");
    edProjectFile_->SetKind(dkOpen);
    edProjectFile_->Filter = FormatLocalizedString(
        "sProjectFileFilter", "%s Project Files (*.xml)|*.xml|All Files (*.*)|*.*", {AppFamilyTitle()});
    edProjectFile_->Title = SaveProjectFileTitle();
    edProjectFile_->DefaultExt = ".xml";
    cbEnableLog_ = new QCheckBox(Text("sEnableLog", "Enable log"), this);
    cbEnableLog_->setObjectName("cbEnableLog");
    cbEnableLog_->setChecked(true);
    laLogFile_ = new QLabel(Text("sLogFile", "Log file"), this);
    laLogFile_->setObjectName("laLogFile");
    edLogFile_ = new TcxFilenameEdit(this);
    edLogFile_->setObjectName("edLogFile");
    edLogFile_->SetKind(dkSave);
    edLogFile_->DefaultExt = ".txt";
    edLogFile_->Filter = GetLocalizedString("sLogFileFilter", "Log Files (*.txt)|*.txt|All Files (*.*)|*.*");
    edLogFile_->SetFileName("log.txt");
    cbOpenLogFile_ = new QCheckBox(Text("sOpenLogFile", "Open log file after execute"), this);
    cbOpenLogFile_->setObjectName("cbOpenLogFile");
    cbOpenLogFile_->setChecked(true);
    grid->addWidget(new QLabel(Text("sProjectFileLabel", "Project file"), this), 0, 0);
    grid->addWidget(edProjectFile_, 0, 1);
    grid->addWidget(cbEnableLog_, 1, 0, 1, 2);
    grid->addWidget(laLogFile_, 2, 0);
    grid->addWidget(edLogFile_, 2, 1);
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(20, 0, 0, 0);
    indent->addWidget(cbOpenLogFile_);
    grid->addLayout(indent, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // One handler serves all four inputs. It is connected after the initial values are set, so
    // building the frame doesn't fire it, and the closing UpdateEnabled call brings the controls
    // in line. The enabled state is updated before OnChange, so the owner sees a consistent frame.
    auto changed = [this] {
        UpdateEnabled();
        if (OnChange)
            OnChange();
    };
    connect(edProjectFile_, &QLineEdit::textChanged, this, changed);
    connect(edLogFile_, &QLineEdit::textChanged, this, changed);
    connect(cbEnableLog_, &QCheckBox::toggled, this, changed);
    connect(cbOpenLogFile_, &QCheckBox::toggled, this, changed);
    UpdateEnabled();
}

// Disabling leaves the log file and check mark in place, so they return when logging is switched
// on again.
void TConsoleOptionsFrame::UpdateEnabled() {
    const bool on = cbEnableLog_->isChecked();
    laLogFile_->setEnabled(on);
    edLogFile_->setEnabled(on);
    cbOpenLogFile_->setEnabled(on);
}

std::string TConsoleOptionsFrame::ProjectFile() const { return edProjectFile_->FileName(); }
void TConsoleOptionsFrame::SetProjectFile(const std::string& file) { edProjectFile_->SetFileName(file); }
bool TConsoleOptionsFrame::EnableLog() const { return cbEnableLog_->isChecked(); }
std::string TConsoleOptionsFrame::LogFile() const { return edLogFile_->FileName(); }
void TConsoleOptionsFrame::SetLogFile(const std::string& file) { edLogFile_->SetFileName(file); }
bool TConsoleOptionsFrame::OpenLogFile() const { return cbOpenLogFile_->isChecked(); }

// ---------------------------------------------------------------------------
// The shortcut dialog

TfmCreateDesktopShortcut::TfmCreateDesktopShortcut(QWidget* parent) : TfmBaseDialog(parent) {
    setObjectName("fmCreateDesktopShortcut");
    setWindowTitle(Text("sCreateShortcutCaption", "Create Shortcut on the Desktop"));
    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(12, 12, 12, 4);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Text("sShortcutName", "Shortcut name"), DialogPanel()));
    edShortcutName_ = new QLineEdit(DialogPanel());
    edShortcutName_->setObjectName("edShortcutName");
    nameRow->addWidget(edShortcutName_, 1);
    layout->addLayout(nameRow);
    auto* group = new QGroupBox(Text("sConsoleAppOptions", " Console Application Options"), DialogPanel());
    group->setObjectName("gbConsoleOptions");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    ConsoleOptionsFrame_ = new TConsoleOptionsFrame(group);
    groupLayout->addWidget(ConsoleOptionsFrame_);
    layout->addWidget(group);
    layout->addStretch(1);
    // Removes whatever was connected to the button's click before. OkClicked alone must decide
    // when the dialog closes, or it could close although the launcher was not written.
    disconnect(OkButton(), &QPushButton::clicked, nullptr, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(edShortcutName_, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    ConsoleOptionsFrame_->OnChange = [this] { UpdateActions(); };
    resize(614, 257);
    UpdateActions();
}

// A name of blanks counts as empty, and the log file is required only while logging is on. Runs on
// each change reported by the name field or the options frame.
void TfmCreateDesktopShortcut::UpdateActions() {
    const TConsoleOptionsFrame& f = *ConsoleOptionsFrame_;
    SetOkEnabled(!Trim(edShortcutName_->text().toStdString()).empty() && !f.ProjectFile().empty() &&
                 (!f.EnableLog() || !f.LogFile().empty()));
}

void TfmCreateDesktopShortcut::OkClicked() {
    if (!OkButton()->isEnabled())
        return;
    try {
        const TConsoleOptionsFrame& f = *ConsoleOptionsFrame_;
        const std::string folder =
            IncludeTrailingPathDelimiter(ApplicationFolder.empty() ? GetApplicationFolder() : ApplicationFolder);
        const TBaseAppConsts* consts = GetAppConsts();
        const std::string runner = folder + (consts ? consts->ConsoleExeName() : std::string("tarnwick_capp"));
        // Location 1 either returns true or throws, so the result needs no check. The runner's
        // folder is also the working folder, and the empty description leaves out the Comment
        // entry.
        CreateShortcut(runner, Trim(edShortcutName_->text().toStdString()), 1, {}, folder,
                       BuildConsoleArguments(f.ProjectFile(), f.EnableLog(), f.LogFile(), f.OpenLogFile()), {},
                       linkPath_);
    } catch (...) {
        // The exception is handled here because it must not pass through Qt's event loop.
        // Returning without done() keeps the dialog and its input for another try.
        ShowCurrentException();
        return;
    }
    // 1 is QDialog::Accepted, the value Execute compares with.
    done(1);
}

bool TfmCreateDesktopShortcut::Execute(const std::string& shortcutName, const std::string& projectFile,
                                       const std::string& logFile, const std::string& applicationFolder,
                                       QWidget* parent) {
    // The dialog lives only for this call, so the caller learns whether the launcher was written
    // but not its path. The fields are filled before the dialog runs, and their change signals
    // bring the OK button up to date.
    TfmCreateDesktopShortcut dialog(parent);
    dialog.ApplicationFolder = applicationFolder;
    dialog.ShortcutNameEdit()->setText(
        QString::fromStdString(shortcutName.empty() ? DefaultShortcutName(projectFile) : shortcutName));
    dialog.ConsoleOptions()->SetProjectFile(projectFile);
    dialog.ConsoleOptions()->SetLogFile(logFile);
    return UiServices().ExecDialog(dialog) == QDialog::Accepted;
}
