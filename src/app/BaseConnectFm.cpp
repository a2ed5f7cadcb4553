#include "app/BaseConnectFm.h"

#include "app/ConnectionThread.h"
#include "ui/MsgDialogs.h"
#include "ui/RegistryFunx.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

namespace {

// The wait-form text of the frame's own connections.
std::string ConnectingText() { return GetLocalizedString("sConnectingToDB", "Connecting to the database..."); }

}  // namespace

TBaseConnectFrame::TBaseConnectFrame(QWidget* parent) : TBaseFrame(parent) {
    aTestConnect_ = new QAction(QString::fromStdString(GetLocalizedString("sTestConnect", "Test Connection")), this);
    connect(aTestConnect_, &QAction::triggered, this, [this] { TestConnection(); });
    task_ = new TDatabaseTask(this);
    // Stop ends the wait without an outcome: the frame is free again.
    connect(task_, &TDatabaseTask::runningChanged, this, [this] { UpdateActions(); });
}

TBaseConnectFrame::~TBaseConnectFrame() = default;

void TBaseConnectFrame::DoChange() {
    UpdateActions();
    if (onChange_ && !loading_)
        onChange_();
}

void TBaseConnectFrame::UpdateActions() { aTestConnect_->setEnabled(IsComplete() && !task_->Running()); }

bool TBaseConnectFrame::IsComplete() const {
    if (HasField(cfHost) && GetHost().empty())
        return false;
    if (HasField(cfPort) && GetPort().empty())
        return false;
    if (HasField(cfLogin) && GetLogin().empty())
        return false;
    if (HasField(cfDatabase) && GetDatabase().empty())
        return false;
    return true;
}

void TBaseConnectFrame::LoadHistory(const std::string& key) {
    if (TStringList* hosts = GetHostList()) {
        ReadRegistryStrings(hosts, key + "\\Hosts");
        HostListChanged();
    }
    std::string text;
    int number = 0;
    bool flag = false;
    if (HasField(cfHost) && ReadRegistryString(key, "Host", text))
        SetHost(text);
    if (HasField(cfPort) && ReadRegistryString(key, "Port", text))
        SetPort(text);
    if (HasField(cfLogin) && ReadRegistryString(key, "Login", text))
        SetLogin(text);
    if (HasField(cfPassword) && ReadRegistryString(key, "Password", text))
        SetPassword(text);
    if (HasField(cfDatabase) && ReadRegistryString(key, "DBName", text))
        SetDatabase(text);
    if (HasField(cfConnectTimeout) && ReadRegistryInteger(key, "ConnectionTimeout", number))
        SetConnectTimeout(number);
    if (HasField(cfCommandTimeout) && ReadRegistryInteger(key, "CommandTimeout", number))
        SetCommandTimeout(number);
    if (HasField(cfWinAuth) && ReadRegistryBool(key, "SpecAuth", flag))
        SetUseWinAuth(flag);
    if (HasField(cfConnectAs) && ReadRegistryString(key, "ConnectAs", text))
        SetConnectAs(text);
}

void TBaseConnectFrame::SaveHistory(const std::string& key) {
    if (key.empty())
        return;
    const bool hostGiven = HostGiven();
    if (TStringList* hosts = GetHostList()) {
        WriteRegistryStrings(hosts, hostGiven ? GetHost() : std::string(), key + "\\Hosts", 10);
        HostListChanged();
    }
    if (HasField(cfHost) && hostGiven)
        WriteRegistryString(key, "Host", GetHost());
    if (HasField(cfPort))
        WriteRegistryString(key, "Port", GetPort());
    if (HasField(cfLogin))
        WriteRegistryString(key, "Login", GetLogin());
    if (HasField(cfDatabase))
        WriteRegistryString(key, "DBName", GetDatabase());
    if (HasField(cfConnectTimeout))
        WriteRegistryInteger(key, "ConnectionTimeout", GetConnectTimeout());
    if (HasField(cfCommandTimeout))
        WriteRegistryInteger(key, "CommandTimeout", GetCommandTimeout());
    if (HasField(cfWinAuth))
        WriteRegistryBool(key, "SpecAuth", GetUseWinAuth());
    if (HasField(cfConnectAs))
        WriteRegistryString(key, "ConnectAs", GetConnectAs());
}

void TBaseConnectFrame::ApplyToDatabase(TCoreDatabase& database) {
    database.Login = GetLogin();
    database.Password = GetPassword();
}

std::unique_ptr<TCoreDatabase> TBaseConnectFrame::MakeDatabase() {
    return databaseFactory_ ? databaseFactory_() : CreateDatabaseObject();
}

std::unique_ptr<TCoreDatabase> TBaseConnectFrame::CreateConfiguredDatabase() {
    std::unique_ptr<TCoreDatabase> database = MakeDatabase();
    ApplyToDatabase(*database);
    return database;
}

TConnectionThread::TJob TBaseConnectFrame::WithFailureText(TConnectionThread::TJob job) const {
    return [job = std::move(job), notes = FailureNotes()](TCoreDatabase& db) {
        try {
            job(db);
        } catch (const EConnectionLost&) {
            // Connected once: it says itself which server it lost.
            throw;
        } catch (const std::exception& e) {
            if (db.GetConnected())
                throw;
            throw Exception(ConnectionFailedText(e.what(), notes ? notes(e) : std::string()));
        }
    };
}

std::string ConnectionFailedText(const std::string& driverText, const std::string& notes) {
    std::string text = FormatLocalizedString("sConnectionFailedFmt", "Connection Failed:\r\n%s", {driverText});
    if (!notes.empty())
        text += "\r\n\r\n" + notes;
    return text;
}

void TBaseConnectFrame::TestConnection() {
    if (task_->Running() || !IsComplete())
        return;
    UpdateActions();
    task_->Start(
        CreateConfiguredDatabase(), WithFailureText([](TCoreDatabase& db) { db.Connect(); }), ConnectingText(),
        [this](TConnectionThread& attempt) {
            if (!attempt.ErrorText().empty()) {
                ShowError(attempt.ErrorText(), attempt.ErrorDetails());
            } else if (attempt.ReturnValue() == 0 && attempt.Database() && attempt.Database()->GetConnected()) {
                ConnectionSucceeded();
                ShowInformation(GetLocalizedString("sConnected", "Test connection succeeded!"));
            }
            task_->Reset();
            UpdateActions();
        });
    UpdateActions();
}

void TBaseConnectFrame::FillDatabaseList(std::function<void(const std::vector<std::string>&)> done) {
    if (task_->Running())
        return;
    // Where the user was: a failure gives the focus back there.
    QPointer<QWidget> focus = QApplication::focusWidget();
    std::unique_ptr<TCoreDatabase> database = CreateConfiguredDatabase();
    // The server's default database: the list does not depend on the name.
    database->SetName({});
    auto names = std::make_shared<std::vector<std::string>>();
    task_->Start(
        std::move(database),
        WithFailureText([names](TCoreDatabase& db) {
            if (db.Connect())
                db.GetDatabaseList(*names);
        }),
        ConnectingText(),
        [this, names, focus, done = std::move(done)](TConnectionThread& attempt) mutable {
            const std::string error = attempt.ErrorText();
            const std::string details = attempt.ErrorDetails();
            const bool lost = attempt.ConnectionLost();
            task_->Reset();
            UpdateActions();
            if (error.empty()) {
                ConnectionSucceeded();
                names->insert(names->begin(), GetLocalizedString("sCreateNewDatabase", "<Create new database>"));
                done(*names);
                return;
            }
            if (lost) {
                if (AskReconnect(error, details)) {
                    FillDatabaseList(std::move(done));
                    return;
                }
            } else {
                ShowError(error, details);
            }
            if (focus) {
                focus->activateWindow();
                focus->setFocus();
            }
        });
}

void TBaseConnectFrame::CreateNewDatabase() {
    std::string name;
    if (!InputQueryDialog(GetLocalizedString("sCreateDatabase", "Create new database"),
                          GetLocalizedString("sDatabaseName", "Database name"), name)) {
        SetDatabase({});
        return;
    }
    if (Trim(name).empty()) {
        ShowError(GetLocalizedString("sDatabaseNameIsEmpty", "Database name can't be empty!"));
        SetDatabase({});
        return;
    }
    if (task_->Running())
        return;
    std::unique_ptr<TCoreDatabase> database = CreateConfiguredDatabase();
    database->SetName(name);
    task_->Start(
        std::move(database), WithFailureText([](TCoreDatabase& db) { db.CreateDatabase(); }), ConnectingText(),
        [this, name](TConnectionThread& attempt) {
            const std::string error = attempt.ErrorText();
            const std::string details = attempt.ErrorDetails();
            task_->Reset();
            UpdateActions();
            if (!error.empty()) {
                ShowError(error, details);
                SetDatabase({});
                return;
            }
            ConnectionSucceeded();
            ShowInformation(GetLocalizedString("sDatabaseCreated", "New database has been successfully created."));
            SetDatabase(name);
        });
}

void LoadConnectionHistory(TBaseConnectFrame& frame, const std::string& baseKey) {
    frame.loading_ = true;
    std::string key = baseKey;
    if (!key.empty() && key.back() != '\\')
        key += '\\';
    frame.historyKey_ = key + frame.GetHistorySubkey();
    try {
        frame.LoadHistory(frame.historyKey_);
    } catch (...) {
        frame.loading_ = false;
        throw;
    }
    frame.loading_ = false;
    frame.UpdateActions();
}
