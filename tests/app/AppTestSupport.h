#pragma once
// What the user-interface tests share: scripted answers to every box,
// dialog and shell call (a call nobody expected fails the test and names
// its text), a private configuration folder per test, recorded SQL Server
// catalogs behind the wizard's database factory (with a gate that holds a
// connection open until the test lets it go), and waiting on the event
// loop for a condition.

#include "app/BaseConnectFm.h"
#include "ui/UiServices.h"
#include "support/RoutedConnection.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

class TScriptedUi : public IUiServices {
public:
    enum TKind { kMessage, kCheck, kInput, kOpenFile, kSaveFile, kFolder, kHelp, kDialog, kOpen, kStart, kTrash };
    struct TCall {
        TKind Kind;
        std::string Text;
        TMsgDlgType Type = TMsgDlgType::Custom;
        // File dialogs: the file name they were opened with and their filter.
        std::string FileName = {};
        std::string Filter = {};
        // Program starts: the arguments.
        std::vector<std::string> Arguments = {};
        // Message boxes: the details behind their button.
        std::string Details = {};
    };

    // A box whose text contains Part; answered with Answer. OnShown, when
    // given, runs while the box is up (before the caller goes on).
    TScriptedUi& ExpectMessage(std::string part, int answer = mrOk, std::function<void()> onShown = {});
    TScriptedUi& ExpectCheck(std::string part, int answer, bool checked);
    // An input whose prompt contains Part; nullopt cancels.
    TScriptedUi& ExpectInput(std::string part, std::optional<std::string> value);
    TScriptedUi& ExpectFolder(std::optional<std::string> folder);
    // An open or save file dialog whose title contains Part; nullopt
    // cancels.
    TScriptedUi& ExpectOpenFile(std::string part, std::optional<std::string> file);
    TScriptedUi& ExpectSaveFile(std::string part, std::optional<std::string> file);
    TScriptedUi& ExpectHelp(int helpContext);
    TScriptedUi& ExpectOpen(std::string target, bool opened = true);
    // A program start whose file name contains Part; the program really
    // starts (through the plain shell services, so a missing one raises)
    // when Run is set.
    TScriptedUi& ExpectStart(std::string part, bool run);
    // One of our own dialogs: Drive works the live dialog and closes it.
    TScriptedUi& ExpectDialog(std::function<void(QDialog&)> drive);

    bool AllAnswered() const;
    std::string Remaining() const;
    const std::vector<TCall>& Calls() const { return calls_; }

    int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                      const std::string& details) override;
    int MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool& checked,
                           const std::string& checkCaption) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenFileName(QWidget*, const std::string& title, const std::string& filter, std::string& fileName) override;
    bool SaveFileName(QWidget*, const std::string& title, const std::string& filter, std::string& fileName) override;
    bool SelectFolder(QWidget*, const std::string& title, std::string& folder) override;
    void ShowHelp(int helpContext) override;
    int ExecDialog(QDialog& dialog) override;
    bool OpenDocument(const std::string& target) override;
    void StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) override;
    bool MoveToTrash(const std::string& path) override;

private:
    struct TExpectation {
        TKind Kind = kMessage;
        std::string Part;
        int Answer = 0;
        bool Checked = false;
        std::optional<std::string> Value = {};
        std::function<void(QDialog&)> Drive = {};
        std::function<void()> OnShown = {};
    };
    // The next expectation when it matches the call; else a failure naming
    // the call, and nullptr.
    std::optional<TExpectation> Take(TKind kind, const std::string& text, TMsgDlgType type = TMsgDlgType::Custom);

    std::deque<TExpectation> expected_;
    std::vector<TCall> calls_;
};

// Installs a scripted UI for one test; at the end every expectation must
// have been answered.
class TUiScope {
public:
    TUiScope();
    ~TUiScope();
    TScriptedUi& Ui() { return ui_; }

private:
    TScriptedUi ui_;
    IUiServices* previous_;
};

// A private configuration folder (XDG_CONFIG_HOME and HOME) for one test;
// the settings store reopens there.
class TPrivateConfig {
public:
    TPrivateConfig();
    ~TPrivateConfig();
    const std::string& Folder() const { return folder_; }
    // <folder>/.config/Velmora/Tarnwick/registry.ini
    std::string RegistryFile() const;
    std::string ConfigFile() const;

private:
    std::string folder_;
    std::string oldHome_, oldConfig_;
};

// Recorded SQL Server catalogs for the wizard's database factory.
class TRecordedServer {
public:
    explicit TRecordedServer(std::vector<std::string> files = {"serverdefault2008r2.conv", "sql2008r2.conv",
                                                              "binding2008r2.conv"});
    ~TRecordedServer();

    TBaseConnectFrame::TDatabaseFactory Factory();
    // Connections made so far (each database object makes one).
    int Made() const;
    // Connections still alive.
    int Alive() const { return shared_->Alive.load(); }
    // Statements sent over every connection.
    std::vector<std::string> Statements() const;
    std::vector<std::string> StatementsOf(int connection) const;

    // While held, opening a connection waits until Release.
    void Hold();
    void Release();
    // Waiting opens so far.
    int Waiting() const { return shared_->Waiting.load(); }
    // New connections lose the line at statement n.
    void LoseConnectionAt(int n) { shared_->LoseAt = n; }
    // New connections answer the export's SELECTs from this SQLite file
    // (attached as dbo).
    void AnswerRowsFrom(const std::string& sqlitePath) { shared_->SqlitePath = sqlitePath; }

    struct TShared {
        std::mutex Lock;
        std::condition_variable Gate;
        bool Held = false;
        std::atomic<int> Waiting{0};
        std::atomic<int> Alive{0};
        int LoseAt = 0;
        std::string SqlitePath;
        std::vector<testsupport::TRoutedConnection*> Connections;
        // What each connection sent, kept when it is freed.
        std::vector<std::vector<std::string>> Logs;
    };

private:
    std::vector<std::string> files_;
    std::shared_ptr<TShared> shared_;
};

// A socket of the type (SOCK_STREAM, SOCK_DGRAM) bound to a free port of
// 127.0.0.1, which goes into Port.
int BindLoopback(int type, int& port);

// Sets an environment variable for one scope.
class TEnvScope {
public:
    TEnvScope(const char* name, const std::string& value);
    ~TEnvScope();
    TEnvScope(const TEnvScope&) = delete;
    TEnvScope& operator=(const TEnvScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A folder below Dir holding a "klist" that answers with the exit status
// (0: a Kerberos ticket is there).
std::string FakeKlist(const std::string& dir, int exitStatus);

// Runs the event loop until Done or the time is up; Done's last answer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000);

// The text of a registry.ini as python3 reads it: "key|name|value" lines.
std::vector<std::string> ReadRegistryWithPython(const std::string& file);

}  // namespace apptest
