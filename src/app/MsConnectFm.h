#pragma once
// The SQL Server connection frames: server (with its history and the
// servers announced on the network), authentication, login, password and
// timeouts; the database frame adds the database with the server's list
// and the creation of a new one.
//
// Threads: the frames are used on the GUI thread only. The network probe runs
// on a thread of the process's background threads
// (platform/sys/BackgroundThreads.h), which join it once it has ended; one
// still waiting on the network at exit is left to the process's end.

#include "app/BaseConnectFm.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMruComboBox;

class TMsConnectFrame : public TBaseConnectFrame {
    Q_OBJECT
public:
    explicit TMsConnectFrame(QWidget* parent = nullptr);

    TStringList* GetHostList() override { return &hosts_; }
    void HostListChanged() override;
    std::string GetHost() const override;
    void SetHost(const std::string& host) override;
    std::string GetLogin() const override;
    void SetLogin(const std::string& login) override;
    std::string GetPassword() const override;
    void SetPassword(const std::string& password) override;
    int GetCommandTimeout() const override;
    int GetConnectTimeout() const override;
    void SetCommandTimeout(int seconds) override;
    void SetConnectTimeout(int seconds) override;
    bool GetUseWinAuth() const override;
    void SetUseWinAuth(bool winAuth) override;
    // A host, and Windows authentication or a login.
    bool IsComplete() const override;
    // The base's, then empty names dropped, "localhost" kept in the list
    // and "(local)" moved to its end. A stored "(local)" beside no database
    // is taken for the default still: an exit before any connection kept
    // it, while a connection the wizard went on with names a database.
    void LoadHistory(const std::string& key) override;
    std::unique_ptr<TCoreDatabase> CreateDatabaseObject() override;
    std::string GetHistorySubkey() const override { return "SQLServerConnection"; }
    // Login and password, then host, port, authentication and timeouts of a
    // SQL Server database object.
    void ApplyToDatabase(TCoreDatabase& database) override;
    // The server and port that were tried and, when the server answered and
    // refused a Windows login made without a Kerberos ticket, that one is
    // missing and how to get it.
    std::function<std::string(const std::exception&)> FailureNotes() const override;
    bool HasField(TConnectionField field) const override;
    // Server also while it holds the default the frame starts with, which is
    // nobody's choice (a fresh account).
    QWidget* FirstEmptyField() const override;
    // The server, default or not, is the user's from now on.
    void ConnectionSucceeded() override { hostIsDefault_ = false; }

    // Adds the servers announced on the network (on a helper thread), then
    // opens the server list. The helper thread owns only its own result: it
    // reaches the frame through a guarded pointer on the frame's thread, and
    // ends when the network call returns, whether or not the frame is still
    // there; no window waits for it.
    void AddNetworkServers();

    TMruComboBox* ServerEdit() const { return cbServer_; }
    QRadioButton* WinAuthButton() const { return rbWinAuth_; }
    QRadioButton* SqlAuthButton() const { return rbSQLAuth_; }
    QLineEdit* LoginEdit() const { return edLogin_; }
    QLineEdit* PasswordEdit() const { return edPassword_; }
    QSpinBox* ConnectionTimeoutEdit() const { return edConnectionTimeout_; }
    QSpinBox* CommandTimeoutEdit() const { return edCommandTimeout_; }
    // True while the network probe runs.
    bool ProbingNetwork() const { return probing_; }

signals:
    void networkServersAdded();

protected:
    void changeEvent(QEvent* event) override;
    // Not while Server holds the default nobody chose: an exit before any
    // connection leaves no "(local)" behind to be taken for the user's.
    bool HostGiven() const override { return !hostIsDefault_; }
    QGridLayout* Grid() const { return grid_; }
    void UpdateLoginEnabling();

private:
    TStringList hosts_;
    QGridLayout* grid_;
    TMruComboBox* cbServer_;
    QRadioButton* rbWinAuth_;
    QRadioButton* rbSQLAuth_;
    QLabel* laLogin_;
    QLineEdit* edLogin_;
    QLabel* laPassword_;
    QLineEdit* edPassword_;
    QSpinBox* edConnectionTimeout_;
    QSpinBox* edCommandTimeout_;
    bool probing_ = false;
    // Server still holds the "(local)" the frame starts with: neither the
    // history, a project, the user nor a connection gave it.
    bool hostIsDefault_ = true;
};

// Whether this session holds a Kerberos ticket, which Windows
// authentication needs: `klist -s` answers with its exit status; without
// klist, whether the file credential cache (KRB5CCNAME, else
// /tmp/krb5cc_<uid>) exists. A cache of another kind, or a klist that does
// not answer within seconds, counts as a ticket (nothing is claimed
// missing that may be there). Runs a program: never on the GUI thread.
bool HasKerberosTicket();

// Whether the server answered before the connection failed: not when the
// driver reports a communication-link failure or a timeout (nothing
// listened, or nothing answered), nor when a value was refused or no driver
// was found before anything was sent.
bool ServerAnswered(const std::exception& error);

// What a failed connection to the server adds to the driver's text: the
// host tried (with the name typed when that named this machine) and its
// port, or its instance; and, when a Kerberos ticket was missing for
// Windows authentication, that it is and how to get one.
std::string SqlServerFailureNotes(const std::string& server, bool missingTicket);

class TMsDBConnectFrame : public TMsConnectFrame {
    Q_OBJECT
public:
    explicit TMsDBConnectFrame(QWidget* parent = nullptr);

    std::string GetDatabase() const override;
    void SetDatabase(const std::string& name) override;
    bool IsComplete() const override;
    void ApplyToDatabase(TCoreDatabase& database) override;
    bool HasField(TConnectionField field) const override;
    QWidget* FirstEmptyField() const override;

    TMruComboBox* DatabaseEdit() const { return edDatabase_; }
    QPushButton* TestConnectionButton() const { return bTestConnection_; }

signals:
    void databaseListFilled();

private:
    void DatabaseChosen(int index);

    TMruComboBox* edDatabase_;
    QPushButton* bTestConnection_;
};
