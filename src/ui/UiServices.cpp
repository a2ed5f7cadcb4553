/*
 * Gives the user interface one replaceable object for modal boxes, file dialogs, help and external
 * programs, with a Qt one made on first use when none is installed. Functions such as AskReconnect
 * and OpenWebAddress go through UiServices() and so reach whichever object is in place. A failing
 * opener is noticed on another thread: PostOpenFailure queues it, under a lock, to a receiver
 * object in the main thread, where SayOpenFailures shows it. OpenDocument makes that receiver
 * before it starts the opener.
 */
#include "ui/UiServices.h"

#include "ui/MsgDialogs.h"
#include "platform/db/DbError.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<IUiServices*> gInstalled{nullptr};

// Where the reaping threads of the opener leave its failures: a receiver in
// the main thread while the application lives, and what waits to be said.
struct TOpenFailures {
    std::mutex Lock;
    QObject* Receiver = nullptr;  // guarded by Lock; cleared as it is destroyed
    // Main thread only.
    std::vector<std::pair<std::string, int>> Pending;
    bool Showing = false;
};

std::string OpenFailureText(const std::pair<std::string, int>& failure) {
    const auto& [target, exitCode] = failure;
    if (exitCode == 3)
        return FormatLocalizedString("sNoProgramForTarget",
                                     "No program is set up to open %s: xdg-open found none (exit code 3).", {target});
    return FormatLocalizedString("sOpenerFailed", "xdg-open could not open %s (exit code %d).", {target, exitCode});
}

// While a box is up, its event loop can deliver the next queued failure and enter here again.
// Showing sends that inner call back at once with its failure left in Pending, and the outer loop
// picks it up. Two failures that arrive during the first box therefore share the second one.
void SayOpenFailures(TOpenFailures& failures) {
    if (failures.Showing)
        return;
    failures.Showing = true;
    while (!failures.Pending.empty()) {
        std::string text;
        // Pending is emptied before the box opens, so whatever is in it afterwards is new and
        // keeps the loop going.
        for (const auto& failure : std::exchange(failures.Pending, {}))
            text += (text.empty() ? "" : "\r\n") + OpenFailureText(failure);
        ShowError(text);
    }
    failures.Showing = false;
}

// Runs on the reaping thread: the failure goes to the main thread's queue,
// or nowhere once the application has gone.
void PostOpenFailure(const std::shared_ptr<TOpenFailures>& failures, const std::string& target, int exitCode) {
    // Held until the call is queued: the receiver's destroyed handler takes the same lock, so the
    // receiver cannot go away between the null test and the post.
    std::lock_guard<std::mutex> lock(failures->Lock);
    if (!failures->Receiver)
        return;
    // Pending and Showing have no lock of their own. The queued call runs them in the receiver's
    // thread, and it carries its own copies of the target and exit code because this function has
    // returned by then.
    QMetaObject::invokeMethod(
        failures->Receiver,
        [failures, target, exitCode] {
            failures->Pending.emplace_back(target, exitCode);
            SayOpenFailures(*failures);
        },
        Qt::QueuedConnection);
}

// Shared ownership lets a late reaping thread still use the lock and the null receiver after the
// static pointer and the services object are gone.
std::shared_ptr<TOpenFailures>& OpenFailures() {
    static auto failures = std::make_shared<TOpenFailures>();
    return failures;
}

// The receiver lives as a child of the application (made by the first open
// in the main thread).
void EnsureOpenFailureReceiver() {
    QCoreApplication* app = QCoreApplication::instance();
    const std::shared_ptr<TOpenFailures>& failures = OpenFailures();
    std::lock_guard<std::mutex> lock(failures->Lock);
    // Without an application nothing is made and the next open tries again. Until a receiver
    // exists, PostOpenFailure drops what it is given.
    if (failures->Receiver || !app)
        return;
    failures->Receiver = new QObject(app);
    // Deleting the application deletes its child and so clears the pointer. The handler locks for
    // itself, so the receiver must not be deleted by code that already holds Lock, which is not
    // recursive.
    QObject::connect(failures->Receiver, &QObject::destroyed, [failures] {
        std::lock_guard<std::mutex> lock(failures->Lock);
        failures->Receiver = nullptr;
    });
}

IUiServices& QtServices() {
    static TQtUiServices services;
    return services;
}

}  // namespace

// The pointer is loaded once, so the null test and the returned reference agree even if another
// object is installed in between.
IUiServices& UiServices() {
    IUiServices* s = gInstalled.load();
    return s ? *s : QtServices();
}

// The result is null when the Qt services were in use. Passing it back to this function later
// restores the earlier state in either case.
IUiServices* SetUiServices(IUiServices* services) {
    SetShellServices(services);
    return gInstalled.exchange(services);
}

bool MoveToDesktopTrash(const std::string& path) {
    if (path.empty())
        return false;
    // Qt finds no home trash when the user's data folder does not exist yet
    // (a fresh account) and then makes "files" and "info" in the current
    // folder instead: the folder is made first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        QDir().mkpath(data);
    return QFile::moveToTrash(QString::fromStdString(path));
}

// Zero and negative ids share the default page: 12 gives "help/12.html", -4 gives "help/0.html".
std::string HelpFileName(int helpContext) {
    return GetApplicationFolder() + "help/" + std::to_string(helpContext > 0 ? helpContext : 0) + ".html";
}

// Rethrows the exception in flight to sort it by type. Outside a catch block there is nothing to
// rethrow and the bare throw ends the program.
std::string CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return GetLocalizedString("sUnknownError", "An unknown error occurred.");
    }
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const Exception& e) {
        ShowError(e.Message(), e.Details());
    } catch (...) {
        // The exception is still being handled here, so CurrentExceptionMessage can rethrow it
        // once more to find its text.
        ShowError(CurrentExceptionMessage());
    }
}

bool AskReconnect(const std::string& text, const std::string& details) {
    return UiServices().MessageDialog(
               text + "\r\n\r\n" + GetLocalizedString("sReconnectNow", "Reconnect and try again?"),
               TMsgDlgType::Error, mbYes | mbNo, details) == mrYes;
}

// Each Yes runs call again from its beginning, with no limit on the rounds, so call must bear
// being repeated after a partial run. An exception other than EConnectionLost leaves the loop at
// once.
bool CallReconnecting(const std::function<void()>& call) {
    for (;;) {
        try {
            call();
            return true;
        } catch (const EConnectionLost& e) {
            if (!AskReconnect(e.Message(), e.Details()))
                return false;
        }
    }
}

int TQtUiServices::MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                 const std::string& details) {
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog(text, type, buttons, details));
    return form->exec();
}

int TQtUiServices::MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                      bool& checked, const std::string& checkCaption) {
    std::unique_ptr<TMessageCheckDlgForm> form(CreateMessageCheckDialog(text, type, buttons, checked, checkCaption));
    int result = form->exec();
    // Read before the form is destroyed at the end of the function, and on Cancel as well as on
    // OK.
    checked = form->CheckBox()->isChecked();
    return result;
}

bool TQtUiServices::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    std::unique_ptr<TInputQueryDlgForm> form(CreateInputQueryDialog(caption, prompt, value));
    if (form->exec() != mrOk)
        return false;
    // Written only after OK, so a cancelled box leaves the caller's text as it was.
    value = form->Edit()->text().toStdString();
    return true;
}

bool TQtUiServices::OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                 std::string& fileName) {
    // fileName works both ways: it goes in as the dialog's starting path and is replaced only when
    // something was chosen. SaveFileName and SelectFolder do the same.
    QString chosen = QFileDialog::getOpenFileName(parent, QString::fromStdString(title),
                                                  QString::fromStdString(fileName), QString::fromStdString(filter));
    if (chosen.isEmpty())
        return false;
    fileName = chosen.toStdString();
    return true;
}

bool TQtUiServices::SaveFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                 std::string& fileName) {
    QString chosen = QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                                  QString::fromStdString(fileName), QString::fromStdString(filter));
    if (chosen.isEmpty())
        return false;
    fileName = chosen.toStdString();
    return true;
}

bool TQtUiServices::SelectFolder(QWidget* parent, const std::string& title, std::string& folder) {
    QString chosen = QFileDialog::getExistingDirectory(parent, QString::fromStdString(title),
                                                       QString::fromStdString(folder));
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

void TQtUiServices::ShowHelp(int helpContext) {
    std::string page = HelpFileName(helpContext);
    std::error_code ec;
    // With an error code the test does not throw; a page that cannot be examined counts as not
    // installed.
    if (!std::filesystem::is_regular_file(page, ec)) {
        ShowError(FormatLocalizedString("sHelpNotInstalled", "The help page %s is not installed.", {page}));
        return;
    }
    // Goes through the installed services rather than this object, so a replacement sees the
    // request too.
    if (!UiServices().OpenDocument(page))
        ShowError(FormatLocalizedString("sNoBrowser",
                                        "No web browser could be started to show the help page %s.", {page}));
}

int TQtUiServices::ExecDialog(QDialog& dialog) { return dialog.exec(); }

void OpenWebAddress(const std::string& url) {
    if (!UiServices().OpenDocument(url))
        ShowError(FormatLocalizedString("sNoBrowserForUrl", "No web browser could be started to open %s.", {url}));
}

// The callback holds its own share of the failure state instead of this object, because it can run
// on a reaping thread.
TQtUiServices::TQtUiServices()
    : shell_([failures = OpenFailures()](const std::string& target, int exitCode) {
          PostOpenFailure(failures, target, exitCode);
      }) {}

bool TQtUiServices::OpenDocument(const std::string& target) {
    // Comes before the start, since an opener can fail quickly and its failure needs a receiver to
    // be posted to.
    EnsureOpenFailureReceiver();
    return shell_.OpenDocument(target);
}

void TQtUiServices::StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) {
    shell_.StartProgram(fileName, arguments);
}

bool TQtUiServices::MoveToTrash(const std::string& path) { return shell_.MoveToTrash(path); }
