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

namespace {

std::atomic<IUiServices*> gInstalled{nullptr};

IUiServices& QtServices() {
    static TQtUiServices services;
    return services;
}

}  // namespace

IUiServices& UiServices() {
    IUiServices* s = gInstalled.load();
    return s ? *s : QtServices();
}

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

std::string HelpFileName(int helpContext) {
    return GetApplicationFolder() + "help/" + std::to_string(helpContext > 0 ? helpContext : 0) + ".html";
}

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
        ShowError(CurrentExceptionMessage());
    }
}

bool AskReconnect(const std::string& text, const std::string& details) {
    return UiServices().MessageDialog(
               text + "\r\n\r\n" + GetLocalizedString("sReconnectNow", "Reconnect and try again?"),
               TMsgDlgType::Error, mbYes | mbNo, details) == mrYes;
}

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
    checked = form->CheckBox()->isChecked();
    return result;
}

bool TQtUiServices::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    std::unique_ptr<TInputQueryDlgForm> form(CreateInputQueryDialog(caption, prompt, value));
    if (form->exec() != mrOk)
        return false;
    value = form->Edit()->text().toStdString();
    return true;
}

bool TQtUiServices::OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                 std::string& fileName) {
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
    if (!std::filesystem::is_regular_file(page, ec)) {
        ShowError(FormatLocalizedString("sHelpNotInstalled", "The help page %s is not installed.", {page}));
        return;
    }
    if (!UiServices().OpenDocument(page))
        ShowError(FormatLocalizedString("sNoBrowser",
                                        "No web browser could be started to show the help page %s.", {page}));
}

int TQtUiServices::ExecDialog(QDialog& dialog) { return dialog.exec(); }

void OpenWebAddress(const std::string& url) {
    if (!UiServices().OpenDocument(url))
        ShowError(FormatLocalizedString("sNoBrowserForUrl", "No web browser could be started to open %s.", {url}));
}

bool TQtUiServices::OpenDocument(const std::string& target) { return shell_.OpenDocument(target); }

void TQtUiServices::StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) {
    shell_.StartProgram(fileName, arguments);
}

bool TQtUiServices::MoveToTrash(const std::string& path) { return shell_.MoveToTrash(path); }
