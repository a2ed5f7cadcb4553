#pragma once
// Running a saved project outside the wizard: the desktop launcher that
// starts the console runner on it, the options of that runner, and the
// start of the separate scheduling program.
//
// A shortcut is a freedesktop launcher file (.desktop) in the user's
// desktop folder: Exec holds the runner in the application folder and its
// arguments, each quoted by the Desktop Entry rules, so any path survives.

#include "ui/BaseForms.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class TcxFilenameEdit;

// The console runner's arguments, one per element: the project file, then
// "-log=" and the log file when logging is on, then "/O" when the log is
// also to be opened afterwards.
std::vector<std::string> BuildConsoleArguments(const std::string& projectFile, bool enableLog,
                                               const std::string& logFile, bool openLogFile);

// One argument of an Exec line: in double quotes, with ", `, $ and the
// backslash behind a backslash, and % doubled.
std::string QuoteDesktopExecArgument(const std::string& argument);
// A value of type string: backslash, line feed, tab and carriage return
// written as \\, \n, \t and \r.
std::string EscapeDesktopString(const std::string& value);
// The launcher's file name for a shortcut name: "/" and leading dots
// replaced by "_" (the file stays in its folder), everything from the last
// dot on replaced by ".desktop" (appended when there is no dot), and the
// name cut at a character boundary so the file name fits the file system.
std::string DesktopFileNameOf(const std::string& name);
// The launcher's text.
std::string DesktopEntryText(const std::string& name, const std::string& target,
                             const std::vector<std::string>& arguments, const std::string& workingDir,
                             const std::string& description);

// Writes the launcher for Target with these arguments. Location 1 is the
// desktop folder (created when missing), with SubFolder below it when not
// empty; Location 0 (Quick Launch, which this desktop does not have) and any
// other value write nothing, leave LinkPath as it is and return false. The
// working folder is WorkingDir, or Target's folder when that is empty. The
// file is 0755 and replaces one of the same name. Throws EInOutError naming
// the file or folder that cannot be written.
bool CreateShortcut(const std::string& target, const std::string& name, uint8_t location,
                    const std::string& subFolder, const std::string& workingDir,
                    const std::vector<std::string>& arguments, const std::string& description,
                    std::string& linkPath);

// Starts the scheduling program "Ostrevin" of the application folder,
// detached, with the application id and the project file as its two
// arguments. The file goes as given, blanks included: it names the file that
// was saved (the save dialog trims what the user typed before it saves).
// Throws EOSError naming the program when it cannot be started.
void StartScheduler(const std::string& applicationFolder, const std::string& projectFile);

// The console runner's options: project file, "Enable log", log file and
// "Open log file after execute".
class TConsoleOptionsFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TConsoleOptionsFrame(QWidget* parent = nullptr);

    std::string ProjectFile() const;
    void SetProjectFile(const std::string& file);
    bool EnableLog() const;
    std::string LogFile() const;
    void SetLogFile(const std::string& file);
    bool OpenLogFile() const;

    TcxFilenameEdit* ProjectFileEdit() const { return edProjectFile_; }
    QCheckBox* EnableLogBox() const { return cbEnableLog_; }
    TcxFilenameEdit* LogFileEdit() const { return edLogFile_; }
    QCheckBox* OpenLogFileBox() const { return cbOpenLogFile_; }
    QLabel* LogFileLabel() const { return laLogFile_; }

    // Called on every change of the values.
    std::function<void()> OnChange;

private:
    void UpdateEnabled();

    TcxFilenameEdit* edProjectFile_;
    QCheckBox* cbEnableLog_;
    QLabel* laLogFile_;
    TcxFilenameEdit* edLogFile_;
    QCheckBox* cbOpenLogFile_;
};

// "Create Shortcut on the Desktop": the shortcut name and the runner's
// options. OK writes the launcher; when that fails the error is shown and
// the dialog stays open.
class TfmCreateDesktopShortcut : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmCreateDesktopShortcut(QWidget* parent = nullptr);

    // An empty ShortcutName proposes "<project name> (<full title>)". True
    // when the dialog closed with OK (the launcher then written).
    // ApplicationFolder holds the runner (the program's folder when empty).
    static bool Execute(const std::string& shortcutName, const std::string& projectFile,
                        const std::string& logFile, const std::string& applicationFolder = {},
                        QWidget* parent = nullptr);

    void UpdateActions() override;
    QLineEdit* ShortcutNameEdit() const { return edShortcutName_; }
    TConsoleOptionsFrame* ConsoleOptions() const { return ConsoleOptionsFrame_; }
    // Where the runner is; the program's folder unless set.
    std::string ApplicationFolder;
    // The launcher written by the last OK.
    const std::string& LinkPath() const { return linkPath_; }

private:
    void OkClicked();

    QLineEdit* edShortcutName_;
    TConsoleOptionsFrame* ConsoleOptionsFrame_;
    std::string linkPath_;
};

// The proposed shortcut name for a project file.
std::string DefaultShortcutName(const std::string& projectFile);
