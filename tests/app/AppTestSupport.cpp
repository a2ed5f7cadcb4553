/*
 * Gives user-interface tests a controlled world: scripted answers to prompts, a private home
 * folder, and a database backed by recorded catalog files. A test queues expectations, and each
 * prompt the program raises is logged and matched against the front of that queue, so the order of
 * queuing is the order of asking. The recorded server hands out a factory whose connections report
 * into a lock-guarded shared state, which outlives each connection and can hold back their
 * opening. The scope classes change process-wide settings in their constructors and put them back
 * in their destructors, so nested ones must end in reverse order.
 */
#include "AppTestSupport.h"

#include "ui/RegistryFunx.h"
#include "catalog/MSSQLMeta.h"
#include "catalog/msmeta.h"
#include "platform/sys/Files.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>

namespace apptest {

namespace {

const char* KindName(TScriptedUi::TKind kind) {
    switch (kind) {
    case TScriptedUi::kMessage: return "message box";
    case TScriptedUi::kCheck: return "check box question";
    case TScriptedUi::kInput: return "input query";
    case TScriptedUi::kOpenFile: return "open-file dialog";
    case TScriptedUi::kSaveFile: return "save-file dialog";
    case TScriptedUi::kFolder: return "folder dialog";
    case TScriptedUi::kHelp: return "help";
    case TScriptedUi::kDialog: return "dialog";
    case TScriptedUi::kOpen: return "open document";
    case TScriptedUi::kStart: return "program start";
    case TScriptedUi::kTrash: return "trash";
    }
    // Reached only by a value outside the listed kinds. With no default label, the compiler can
    // warn when a new enumerator lacks a name.
    return "?";
}

}  // namespace

TScriptedUi& TScriptedUi::ExpectMessage(std::string part, int answer, std::function<void()> onShown) {
    TExpectation e;
    e.Kind = kMessage;
    e.Part = std::move(part);
    e.Answer = answer;
    e.OnShown = std::move(onShown);
    expected_.push_back(std::move(e));
    return *this;
}

TScriptedUi& TScriptedUi::ExpectCheck(std::string part, int answer, bool checked) {
    // Positional initialisation relies on the field order of TExpectation: kind, part, answer,
    // checked. Reordering those fields would silently change what is queued.
    expected_.push_back({kCheck, std::move(part), answer, checked});
    return *this;
}

// An empty optional scripts a cancelled query, while an empty string is a real answer that the
// user confirmed.
TScriptedUi& TScriptedUi::ExpectInput(std::string part, std::optional<std::string> value) {
    TExpectation e;
    e.Kind = kInput;
    e.Part = std::move(part);
    e.Value = std::move(value);
    expected_.push_back(std::move(e));
    return *this;
}

TScriptedUi& TScriptedUi::ExpectFolder(std::optional<std::string> folder) {
    TExpectation e;
    e.Kind = kFolder;
    e.Value = std::move(folder);
    expected_.push_back(std::move(e));
    return *this;
}

TScriptedUi& TScriptedUi::ExpectOpenFile(std::string part, std::optional<std::string> file) {
    TExpectation e;
    e.Kind = kOpenFile;
    e.Part = std::move(part);
    e.Value = std::move(file);
    expected_.push_back(std::move(e));
    return *this;
}

TScriptedUi& TScriptedUi::ExpectSaveFile(std::string part, std::optional<std::string> file) {
    TExpectation e;
    e.Kind = kSaveFile;
    e.Part = std::move(part);
    e.Value = std::move(file);
    expected_.push_back(std::move(e));
    return *this;
}

TScriptedUi& TScriptedUi::ExpectHelp(int helpContext) {
    // The number is kept as decimal text so that help requests go through the same matching as
    // other prompts.
    expected_.push_back({kHelp, std::to_string(helpContext)});
    return *this;
}

TScriptedUi& TScriptedUi::ExpectOpen(std::string target, bool opened) {
    expected_.push_back({kOpen, std::move(target), opened ? 1 : 0});
    return *this;
}

// Part stays empty, and an empty part is found in every string, so any window title matches.
TScriptedUi& TScriptedUi::ExpectDialog(std::function<void(QDialog&)> drive) {
    TExpectation e;
    e.Kind = kDialog;
    e.Drive = std::move(drive);
    expected_.push_back(std::move(e));
    return *this;
}

bool TScriptedUi::AllAnswered() const { return expected_.empty(); }

std::string TScriptedUi::Remaining() const {
    std::string text;
    for (const TExpectation& e : expected_)
        text += std::string(KindName(e.Kind)) + " \"" + e.Part + "\"; ";
    return text;
}

// Matches one prompt against the oldest expectation and hands that expectation over. On a mismatch
// the test fails but the queue is left alone, so the same expectation is still waiting for the
// next prompt. Callers get nullopt and fall back to a cancel-like result.
std::optional<TScriptedUi::TExpectation> TScriptedUi::Take(TKind kind, const std::string& text, TMsgDlgType type) {
    // Logged before matching, so calls_.back() is this prompt even when it was unexpected. The
    // callers rely on that to add details.
    calls_.push_back({kind, text, type});
    // Help numbers must be equal, since a substring test would accept 112 where 12 was expected.
    // Other kinds need only contain the expected part.
    if (expected_.empty() || expected_.front().Kind != kind ||
        (kind == kHelp ? text != expected_.front().Part : text.find(expected_.front().Part) == std::string::npos)) {
        ADD_FAILURE() << "unexpected " << KindName(kind) << ": \"" << text << "\""
                      << (expected_.empty() ? std::string(" (nothing expected)")
                                            : " (expected " + std::string(KindName(expected_.front().Kind)) +
                                                  " \"" + expected_.front().Part + "\")");
        return std::nullopt;
    }
    // Moved out before pop_front, which destroys the queue's own element.
    TExpectation e = std::move(expected_.front());
    expected_.pop_front();
    return e;
}

int TScriptedUi::MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons,
                               const std::string& details) {
    auto e = Take(kMessage, text, type);
    // Must come before OnShown: that callback may raise another prompt, which would make
    // calls_.back() a different entry. The current expectation has already left the queue, so a
    // nested prompt meets the next one.
    calls_.back().Details = details;
    if (e && e->OnShown)
        e->OnShown();
    return e ? e->Answer : mrCancel;
}

int TScriptedUi::MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons, bool& checked,
                                    const std::string&) {
    auto e = Take(kCheck, text, type);
    if (!e)
        return mrCancel;
    // Reached only on a match; an unexpected question leaves the caller's flag as it was.
    checked = e->Checked;
    return e->Answer;
}

bool TScriptedUi::InputQuery(const std::string&, const std::string& prompt, std::string& value) {
    auto e = Take(kInput, prompt);
    if (!e || !e->Value)
        return false;
    value = *e->Value;
    return true;
}

bool TScriptedUi::OpenFileName(QWidget*, const std::string& title, const std::string& filter,
                               std::string& fileName) {
    auto e = Take(kOpenFile, title);
    // Records the name the program proposed, before the scripted answer overwrites it below.
    calls_.back().FileName = fileName;
    calls_.back().Filter = filter;
    if (!e || !e->Value)
        return false;
    fileName = *e->Value;
    return true;
}

bool TScriptedUi::SaveFileName(QWidget*, const std::string& title, const std::string& filter,
                               std::string& fileName) {
    auto e = Take(kSaveFile, title);
    calls_.back().FileName = fileName;
    calls_.back().Filter = filter;
    if (!e || !e->Value)
        return false;
    fileName = *e->Value;
    return true;
}

bool TScriptedUi::SelectFolder(QWidget*, const std::string& title, std::string& folder) {
    auto e = Take(kFolder, title);
    if (!e || !e->Value)
        return false;
    folder = *e->Value;
    return true;
}

void TScriptedUi::ShowHelp(int helpContext) { Take(kHelp, std::to_string(helpContext)); }

// Uses show() instead of exec(), so no modal loop blocks the test. Drive runs synchronously and
// has to accept or reject the dialog itself, because the result is read as soon as it returns.
int TScriptedUi::ExecDialog(QDialog& dialog) {
    auto e = Take(kDialog, dialog.windowTitle().toStdString());
    if (!e)
        return QDialog::Rejected;
    dialog.show();
    e->Drive(dialog);
    return dialog.result();
}

bool TScriptedUi::OpenDocument(const std::string& target) {
    auto e = Take(kOpen, target);
    return e && e->Answer;
}

TScriptedUi& TScriptedUi::ExpectStart(std::string part, bool run) {
    expected_.push_back({kStart, std::move(part), run ? 1 : 0});
    return *this;
}

// The start is always logged, but a real program runs only if the matched expectation was queued
// with run set to true.
void TScriptedUi::StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) {
    auto e = Take(kStart, fileName);
    calls_.back().Arguments = arguments;
    if (e && e->Answer)
        TDefaultShellServices().StartProgram(fileName, arguments);
}

// Success means that an expectation matched; its Answer is not consulted.
bool TScriptedUi::MoveToTrash(const std::string& path) { return Take(kTrash, path).has_value(); }

TUiScope::TUiScope() : previous_(SetUiServices(&ui_)) {}

TUiScope::~TUiScope() {
    // Checks the other half of the script: an expectation that no prompt consumed fails the test
    // too.
    EXPECT_TRUE(ui_.AllAnswered()) << "never asked: " << ui_.Remaining();
    // Putting back a pointer to ui_ would leave it dangling once this scope is gone, so null is
    // passed in that case.
    SetUiServices(previous_ == &ui_ ? nullptr : previous_);
}

namespace {

// Folds an unset variable into an empty string. SetEnv reverses this by unsetting on empty, so a
// variable that was set but empty comes back as unset.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void SetEnv(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

}  // namespace

TPrivateConfig::TPrivateConfig()
    : folder_(CreatePrivateTempFolder("twui")), oldHome_(Env("HOME")), oldConfig_(Env("XDG_CONFIG_HOME")) {
    SetEnv("HOME", folder_);
    SetEnv("XDG_CONFIG_HOME", folder_ + "/.config");
    // Done after both variables point to the private folder; the destructor resets the registry
    // before it restores them and deletes the folder.
    SetCurrentUserRegistry(nullptr);
}

TPrivateConfig::~TPrivateConfig() {
    SetCurrentUserRegistry(nullptr);
    SetEnv("HOME", oldHome_);
    SetEnv("XDG_CONFIG_HOME", oldConfig_);
    DeleteFolderTree(folder_);
}

std::string TPrivateConfig::RegistryFile() const { return folder_ + "/.config/Velmora/Tarnwick/registry.ini"; }
std::string TPrivateConfig::ConfigFile() const { return folder_ + "/.config/Velmora/Tarnwick/config.xml"; }

namespace {

// Keeps the count of living connections and saves the statement log of each one when it dies, so
// that a test can still read it afterwards.
class TCountedConnection : public testsupport::TRoutedConnection {
public:
    TCountedConnection(const std::vector<std::string>& files, std::shared_ptr<TRecordedServer::TShared> shared)
        : TRoutedConnection(files, shared->SqlitePath), shared_(std::move(shared)) {
        ++shared_->Alive;
        if (shared_->LoseAt > 0)
            Catalog().LoseConnectionAt(shared_->LoseAt);
    }
    ~TCountedConnection() override {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        for (size_t i = 0; i < shared_->Connections.size(); ++i)
            if (shared_->Connections[i] == this) {
                // The slot is cleared, not erased, so the numbers of the other connections stay
                // valid. Copying the log works here because the base part, which owns the catalog,
                // is destroyed only after this body.
                shared_->Connections[i] = nullptr;
                shared_->Logs[i] = Catalog().Statements();
            }
        --shared_->Alive;
    }

private:
    std::shared_ptr<TRecordedServer::TShared> shared_;
};

}  // namespace

TRecordedServer::TRecordedServer(std::vector<std::string> files) : shared_(std::make_shared<TShared>()) {
    for (const std::string& f : files)
        files_.push_back(testsupport::CatalogFixture(f));
}

// Opens the gate so that a thread still waiting to open a connection is not stuck forever. The
// shared state itself lives on in the factories and connections that hold it.
TRecordedServer::~TRecordedServer() { Release(); }

// Builds in layers: each call makes a database, which gets a catalog factory, which makes a new
// counted connection per catalog. The lambdas capture copies of the file list and the shared
// pointer, so the factory does not depend on this object's lifetime.
TBaseConnectFrame::TDatabaseFactory TRecordedServer::Factory() {
    return [files = files_, shared = shared_]() -> std::unique_ptr<TCoreDatabase> {
        TMsSqlDatabase::TCatalogFactory catalogs = [files, shared] {
            auto connection = std::make_unique<TCountedConnection>(files, shared);
            {
                std::lock_guard<std::mutex> lock(shared->Lock);
                // Both lists grow under one lock, which keeps index i meaning the same connection
                // in each.
                shared->Connections.push_back(connection.get());
                shared->Logs.emplace_back();
            }
            return std::make_unique<TMSDatabase>(
                std::move(connection), [shared](TDbConnection& c, const std::string&, const std::string&) {
                    std::unique_lock<std::mutex> lock(shared->Lock);
                    ++shared->Waiting;
                    // Blocks the opening thread while the server is held, so Release must come
                    // from another thread. The predicate is checked again after each wake-up,
                    // which covers spurious ones.
                    shared->Gate.wait(lock, [&] { return !shared->Held; });
                    --shared->Waiting;
                    // Unlocked before Open, so that a slow open does not block other connections
                    // or the test's own queries.
                    lock.unlock();
                    c.Open();
                });
        };
        return std::make_unique<TMsSqlDatabase>(catalogs);
    };
}

// Counts connections ever made, including destroyed ones, because their slots remain.
int TRecordedServer::Made() const {
    std::lock_guard<std::mutex> lock(shared_->Lock);
    return static_cast<int>(shared_->Connections.size());
}

// Asks a living connection directly and uses the saved log for a dead one. The lock keeps the
// connection's destructor from finishing during the read. An index out of range throws from at().
std::vector<std::string> TRecordedServer::StatementsOf(int connection) const {
    std::lock_guard<std::mutex> lock(shared_->Lock);
    auto* c = shared_->Connections.at(connection);
    return c ? c->Catalog().Statements() : shared_->Logs.at(connection);
}

// Groups by connection, not by time: if connection 0 ran A and C and connection 1 ran B in
// between, the result is A, C, B. No lock is held here, since Made and StatementsOf each take the
// same non-recursive mutex.
std::vector<std::string> TRecordedServer::Statements() const {
    std::vector<std::string> all;
    for (int i = 0; i < Made(); ++i)
        for (const std::string& s : StatementsOf(i))
            all.push_back(s);
    return all;
}

void TRecordedServer::Hold() {
    std::lock_guard<std::mutex> lock(shared_->Lock);
    shared_->Held = true;
}

void TRecordedServer::Release() {
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        shared_->Held = false;
    }
    // Notified after the lock is dropped, so that woken threads can take it at once.
    shared_->Gate.notify_all();
}

// The zeroed address asks for port 0, which lets the system choose a free port; getsockname then
// reads back which one. The caller owns the descriptor and, for a stream socket, still has to call
// listen.
int BindLoopback(int type, int& port) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Qt events are processed during the wait, so timers and queued signals that make the condition
// true can still arrive.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

// Parses the file with a separate implementation, so a test does not check the program's writer
// with its own reader. Each value becomes key|name|value: under [A], the line "N"=dword:0000000a
// gives A|N|10, and the default value @ has an empty name.
std::vector<std::string> ReadRegistryWithPython(const std::string& file) {
    const std::string script = R"PY(
import re, sys
key = None
for line in open(sys.argv[1], encoding='utf-8'):
    line = line.rstrip('\n')
    if not line or line.startswith(';'):
        continue
    if line.startswith('['):
        key = line[1:-1]
        continue
    m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
    name = '' if m.group(1) == '@' else m.group(2).replace('\\"', '"').replace('\\\\', '\\')
    value = m.group(3)
    if value.startswith('dword:'):
        value = str(int(value[6:], 16))
    else:
        value = value[1:-1].replace('\\"', '"').replace('\\\\', '\\')
    print(key + '|' + name + '|' + value)
)PY";
    std::string scriptFile = CreatePrivateTempFile("twreg", ".py");
    WriteFileAtomic(scriptFile, script, 0600);
    std::string command = std::string(TW_PYTHON) + " " + scriptFile + " '" + file + "'";
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        pclose(pipe);
    }
    std::remove(scriptFile.c_str());
    return lines;
}

// Only the pointer to the name is kept, so it must outlive the scope, as a string literal does.
// The old value is copied before setenv, which may invalidate what getenv returned. Unlike SetEnv,
// the optional tells unset from empty.
TEnvScope::TEnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
        old_ = old;
    setenv(name, value.c_str(), 1);
}

TEnvScope::~TEnvScope() {
    if (old_)
        setenv(name_, old_->c_str(), 1);
    else
        unsetenv(name_);
}

// Returns the folder, not the program, which is the form a PATH entry takes. With status 1 the
// script is dir/klist1/klist, so variants with different statuses can exist side by side.
std::string FakeKlist(const std::string& dir, int exitStatus) {
    const std::string folder = dir + "/klist" + std::to_string(exitStatus);
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/klist";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before it is made executable.
    std::ofstream(program) << "#!/bin/sh\nexit " << exitStatus << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return folder;
}

}  // namespace apptest
