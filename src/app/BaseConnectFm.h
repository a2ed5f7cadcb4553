#pragma once
// The server-neutral part of a connection frame: the fields a server kind
// may have, completeness, a configured database object, Test Connection,
// the database list and creation, and the connection history under the
// per-user settings key. Long work (connecting) runs on a TDatabaseTask
// under the wait form, so an unreachable server never freezes the window;
// the frame never raises to its caller: failures are shown in boxes.
//
// A concrete frame overrides the getters and setters of the fields it has
// (HasField) and CreateDatabaseObject.

#include "app/ConnectionThread.h"
#include "ui/BaseForms.h"
#include "engine/CoreMeta.h"
#include "platform/sys/StringList.h"

#include <functional>
#include <memory>
#include <string>

class QAction;
class TDatabaseTask;

enum TConnectionField {
    cfHost = 0,
    cfPort = 1,
    cfDatabase = 2,
    cfLogin = 3,
    cfPassword = 4,
    cfCommandTimeout = 5,
    cfConnectTimeout = 6,
    cfWinAuth = 7,
    cfConnectAs = 8,
};

class TBaseConnectFrame : public TBaseFrame {
    Q_OBJECT
public:
    using TDatabaseFactory = std::function<std::unique_ptr<TCoreDatabase>()>;

    explicit TBaseConnectFrame(QWidget* parent = nullptr);
    ~TBaseConnectFrame() override;

    virtual void DoChange();
    virtual TStringList* GetHostList() { return nullptr; }
    // The host list was replaced (history read or written): show it.
    virtual void HostListChanged() {}
    virtual std::string GetHost() const { return {}; }
    virtual void SetHost(const std::string&) {}
    virtual std::string GetLogin() const { return {}; }
    virtual void SetLogin(const std::string&) {}
    virtual std::string GetPassword() const { return {}; }
    virtual void SetPassword(const std::string&) {}
    virtual std::string GetPort() const { return {}; }
    virtual void SetPort(const std::string&) {}
    virtual int GetCommandTimeout() const { return 0; }
    virtual int GetConnectTimeout() const { return 0; }
    virtual std::string GetDatabase() const { return {}; }
    virtual bool GetUseWinAuth() const { return false; }
    virtual void SetCommandTimeout(int) {}
    virtual void SetConnectTimeout(int) {}
    virtual void SetDatabase(const std::string&) {}
    virtual void SetUseWinAuth(bool) {}
    virtual std::string GetConnectAs() const { return {}; }
    virtual void SetConnectAs(const std::string&) {}
    // Each field the frame has among host, port, login and database is
    // filled.
    virtual bool IsComplete() const;
    virtual void LoadHistory(const std::string& key);
    virtual void SaveHistory(const std::string& key);
    void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }
    virtual std::unique_ptr<TCoreDatabase> CreateDatabaseObject() = 0;
    virtual std::string GetHistorySubkey() const = 0;
    virtual void SaveSettings() { SaveHistory(historyKey_); }
    // Login and password into the database object.
    virtual void ApplyToDatabase(TCoreDatabase& database);
    virtual bool HasField(TConnectionField field) const = 0;
    // The first field, from the top, that is still empty and would be
    // typed into next; null when every one holds something.
    virtual QWidget* FirstEmptyField() const { return nullptr; }
    // A connection with the frame's settings has just succeeded: what the
    // fields hold has been used.
    virtual void ConnectionSucceeded() {}

    // CreateDatabaseObject with the frame's settings applied; the caller
    // owns it.
    std::unique_ptr<TCoreDatabase> CreateConfiguredDatabase();
    // The job for a database of CreateConfiguredDatabase: when it fails
    // before the database is connected, its error becomes the frame's
    // connection failure (ConnectionFailedText with FailureNotes), so
    // every way of connecting words one failure alike.
    TConnectionThread::TJob WithFailureText(TConnectionThread::TJob job) const;
    // What the frame adds to the driver's text of a failed connection, given
    // the failure; it runs on the connection's thread (no widget may be
    // touched there). Nothing in the base.
    virtual std::function<std::string(const std::exception&)> FailureNotes() const { return {}; }
    // Replaces what CreateDatabaseObject makes (tests, other servers).
    void SetDatabaseFactory(TDatabaseFactory factory) { databaseFactory_ = std::move(factory); }

    // Connects on the task under the wait form; a box tells the outcome.
    void TestConnection();
    // Fills the database list from the server (on the task), with
    // "<Create new database>" first; Done runs when the list is there. A
    // failure is shown (a lost connection offers to reconnect and try again)
    // and gives the focus back where it was; Done does not run.
    void FillDatabaseList(std::function<void(const std::vector<std::string>&)> done);
    // Asks for a name and creates that database on the server (on the task).
    void CreateNewDatabase();

    QAction* TestConnectAction() const { return aTestConnect_; }
    TDatabaseTask& Task() const { return *task_; }
    bool Loading() const { return loading_; }
    const std::string& HistoryKey() const { return historyKey_; }
    // Enables Test Connection with the frame's completeness.
    void UpdateActions();

    friend void LoadConnectionHistory(TBaseConnectFrame& frame, const std::string& baseKey);

protected:
    std::unique_ptr<TCoreDatabase> MakeDatabase();
    // Whether the host is one somebody gave (the history, a project, the
    // user or a connection): only such a host is remembered.
    virtual bool HostGiven() const { return true; }

private:
    std::function<void()> onChange_;
    bool loading_ = false;
    std::string historyKey_;
    TDatabaseFactory databaseFactory_;
    QAction* aTestConnect_;
    TDatabaseTask* task_;
};

// "Connection Failed:", the driver's text and, after an empty line, the
// notes when there are any.
std::string ConnectionFailedText(const std::string& driverText, const std::string& notes);

// Reads the history below BaseKey\<the frame's subkey> into the frame
// without raising its change event.
void LoadConnectionHistory(TBaseConnectFrame& frame, const std::string& baseKey);
