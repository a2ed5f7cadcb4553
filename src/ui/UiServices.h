#pragma once
// The one replaceable interface for everything modal or external that the
// user interface does: message, check and input boxes, file and folder
// dialogs, help, the modal run of our own dialogs, and (from
// IShellServices) opening documents, starting programs and the trash.
//
// The program installs TQtUiServices; tests install an object that answers
// from a script and fails on a call it did not expect, so no test ever waits
// on a modal window. Use these only from the main (GUI) thread.

#include "platform/sys/ShellServices.h"

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

// The message-dialog kinds (caption and icon of the box).
enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// The buttons of a box, a set of bits; they always appear in this order.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;

// Modal results.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

class IUiServices : public IShellServices {
public:
    // A box with the text and buttons, and the details (when not empty)
    // behind a button; the modal result.
    virtual int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                              const std::string& details = {}) = 0;
    // The same with a check box under the text; Checked gets its state
    // whatever the answer.
    virtual int MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                   bool& checked, const std::string& checkCaption) = 0;
    // A one-line input; true on OK, and then Value holds the text.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // File and folder dialogs: true with the chosen path, false on cancel.
    // Filter in Qt's form ("Project Files (*.xml);;All Files (*)").
    virtual bool OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                              std::string& fileName) = 0;
    virtual bool SaveFileName(QWidget* parent, const std::string& title, const std::string& filter,
                              std::string& fileName) = 0;
    virtual bool SelectFolder(QWidget* parent, const std::string& title, std::string& folder) = 0;
    // Help on a topic (0: the default topic).
    virtual void ShowHelp(int helpContext) = 0;
    // Runs one of our own dialogs modally; its result code.
    virtual int ExecDialog(QDialog& dialog) = 0;
};

// The implementation with real windows and programs.
class TQtUiServices : public IUiServices {
public:
    // An opener (xdg-open) that ends with an error is said in an error box,
    // as one that cannot be started is by the caller: the failures reach the
    // main thread through Qt's queue, and those that come while a box is up
    // are said together in the next one.
    TQtUiServices();

    int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                      const std::string& details) override;
    int MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool& checked,
                           const std::string& checkCaption) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                      std::string& fileName) override;
    bool SaveFileName(QWidget* parent, const std::string& title, const std::string& filter,
                      std::string& fileName) override;
    bool SelectFolder(QWidget* parent, const std::string& title, std::string& folder) override;
    // Opens help/<context>.html beside the program (help/0.html for 0) in
    // the browser; a box says so when the page is not there or no browser
    // could be started.
    void ShowHelp(int helpContext) override;
    int ExecDialog(QDialog& dialog) override;
    bool OpenDocument(const std::string& target) override;
    void StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) override;
    bool MoveToTrash(const std::string& path) override;

private:
    TDefaultShellServices shell_;
};

// Opens a web address in the browser; when none can be started, an error
// box says so.
void OpenWebAddress(const std::string& url);

// The installed services (a TQtUiServices when none was installed).
IUiServices& UiServices();
// Installs an object (not owned; nullptr restores the Qt one), also as the
// shell services, and returns the one it replaces.
IUiServices* SetUiServices(IUiServices* services);

// Moves a file or folder to the desktop's trash through Qt
// (QFile::moveToTrash), making the user's data folder that holds the trash
// when it is missing; true when it went there. The program installs it as
// the move-to-trash function at start-up (SetMoveToTrash).
bool MoveToDesktopTrash(const std::string& path);

// The help page of a context id: <program folder>/help/<id>.html.
std::string HelpFileName(int helpContext);

// The message of the exception being handled (inside a catch block).
std::string CurrentExceptionMessage();
// Shows the error of an exception that reached a slot, in the error box
// (with its details, such as the statement that failed, behind a button).
// Use as:  try { ... } catch (...) { ShowCurrentException(); }
void ShowCurrentException();

// Runs Call. When it fails because the connection to the server was lost
// and could not be made again at once (EConnectionLost), the box says so
// and offers to reconnect: Yes runs Call again (which reconnects), No gives
// up and answers false. Other errors reach the caller.
bool CallReconnecting(const std::function<void()>& call);
// The box of a lost connection: its text, the question whether to reconnect
// and the details; true on Yes.
bool AskReconnect(const std::string& text, const std::string& details);
