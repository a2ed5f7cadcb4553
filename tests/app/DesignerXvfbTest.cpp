// The query designer as a user drives it, under a real X server: the real
// program `tarnwick` against the SQL Server stand-in, moved only by
// synthetic X input (XTest: pointer motion, buttons and keys as the server
// delivers them), seen through the probe it is started with (UiProbe.cpp,
// which lists what is on the screen) and judged by the files it writes:
// the connection history, the saved .sql file and the exported CSV, whose
// rows python3's sqlite3 reads from the stand-in's own database. The first
// export the README walks a new user through is driven here the same way,
// and so are a filter built in the filter builder, the union bar's menus
// and a data view whose connection the server closes, and a folder named
// as the project file at start.
// A crash or a sanitizer report anywhere fails the test.
//
// Every wait polls the probe with a time limit; nothing waits a fixed time.

#include "support/TestSupport.h"
#include "support/WireServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

struct TRect {
    int X = 0, Y = 0, W = 0, H = 0;
    int CenterX() const { return X + W / 2; }
    int CenterY() const { return Y + H / 2; }
    int Right() const { return X + W; }
    int Bottom() const { return Y + H; }
};

// One line of the probe's answer each.
struct TWidget {
    std::string Id, Parent, Class, Name;
    TRect Rect;
    std::string Flags, Text, Tip, Accessible;
    bool Enabled() const { return Flags.find('e') != std::string::npos; }
    bool Checked() const { return Flags.find('c') != std::string::npos; }
    bool IsWindow() const { return Flags.find('w') != std::string::npos; }
    bool Exposed() const { return Flags.find('x') != std::string::npos; }
};
struct TItem {
    std::string View, Path;
    int Col = 0;
    TRect Rect;
    int Check = -1;
    std::string Text;
};
// A menu entry or a tab.
struct TEntry {
    std::string Owner;
    TRect Rect;
    std::string Flags, Text;
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            out.push_back(cur);
            cur.clear();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            cur += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            cur += line[i];
        }
    }
    out.push_back(cur);
    return out;
}

TRect RectAt(const std::vector<std::string>& f, size_t at) {
    return {std::stoi(f[at]), std::stoi(f[at + 1]), std::stoi(f[at + 2]), std::stoi(f[at + 3])};
}

// What the screen showed at one moment.
struct TScreen {
    std::string Active, Popup;
    int Cursor = -1;  // the program's override cursor (Qt::CursorShape), -1: none
    std::vector<TWidget> Widgets;
    std::vector<TItem> Items;
    std::vector<TEntry> Entries;
    std::map<std::string, const TWidget*> ById;

    static TScreen Parse(const std::string& text) {
        TScreen s;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            const std::vector<std::string> f = Split(line);
            if (f[0] == "T" && f.size() >= 4) {
                s.Active = f[1];
                s.Popup = f[2];
                s.Cursor = std::stoi(f[3]);
            } else if (f[0] == "W" && f.size() >= 13) {
                s.Widgets.push_back({f[1], f[2], f[3], f[4], RectAt(f, 5), f[9], f[10], f[11], f[12]});
            } else if (f[0] == "I" && f.size() >= 10) {
                s.Items.push_back({f[1], f[2], std::stoi(f[3]), RectAt(f, 4), std::stoi(f[8]), f[9]});
            } else if (f[0] == "A" && f.size() >= 8) {
                s.Entries.push_back({f[1], RectAt(f, 2), f[6], f[7]});
            }
        }
        for (const TWidget& w : s.Widgets)
            s.ById[w.Id] = &w;
        return s;
    }
    bool Within(const TWidget& w, const std::string& ancestor) const {
        for (auto it = ById.find(w.Parent); it != ById.end(); it = ById.find(it->second->Parent))
            if (it->second->Id == ancestor)
                return true;
        return false;
    }
    // The first widget that matches (optionally inside another).
    const TWidget* Find(const std::function<bool(const TWidget&)>& match, const TWidget* inside = nullptr) const {
        for (const TWidget& w : Widgets)
            if (match(w) && (!inside || Within(w, inside->Id)))
                return &w;
        return nullptr;
    }
    std::vector<const TWidget*> All(const std::function<bool(const TWidget&)>& match,
                                    const TWidget* inside = nullptr) const {
        std::vector<const TWidget*> out;
        for (const TWidget& w : Widgets)
            if (match(w) && (!inside || Within(w, inside->Id)))
                out.push_back(&w);
        return out;
    }
    const TWidget* Named(const std::string& name, const TWidget* inside = nullptr) const {
        return Find([&](const TWidget& w) { return w.Name == name; }, inside);
    }
    const TWidget* OfClass(const std::string& cls, const std::string& text = {}, const TWidget* inside = nullptr) const {
        return Find([&](const TWidget& w) { return w.Class == cls && (text.empty() || w.Text == text); }, inside);
    }
    const TWidget* Window(const std::string& title) const {
        return Find([&](const TWidget& w) { return w.IsWindow() && w.Exposed() && w.Text == title; });
    }
    std::vector<const TItem*> ItemsOf(const TWidget* view) const {
        std::vector<const TItem*> out;
        for (const TItem& i : Items)
            if (view && i.View == view->Id)
                out.push_back(&i);
        return out;
    }
    const TItem* Item(const TWidget* view, const std::string& text, int col = 0) const {
        for (const TItem* i : ItemsOf(view))
            if (i->Text == text && i->Col == col)
                return i;
        return nullptr;
    }
    // A menu entry or tab of a window shown on the screen.
    const TEntry* Entry(const std::string& text) const {
        for (const TEntry& e : Entries)
            if (e.Text == text && Shown(e.Owner))
                return &e;
        return nullptr;
    }
    bool Shown(const std::string& id) const {
        for (auto it = ById.find(id); it != ById.end(); it = ById.find(it->second->Parent))
            if (it->second->IsWindow())
                return it->second->Exposed();
        return false;
    }
};

// Pointer and keys through XTest, each event flushed and synced so that
// the server has delivered it before the next look.
class TInput {
public:
    TInput() : d_(XOpenDisplay(nullptr)) {}
    ~TInput() {
        if (d_)
            XCloseDisplay(d_);
    }
    bool Open() const { return d_ != nullptr; }
    void Move(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        Sync();
    }
    void Button(bool down, unsigned button = 1) {
        XTestFakeButtonEvent(d_, button, down ? True : False, CurrentTime);
        Sync();
    }
    void Click(int x, int y, unsigned button = 1) {
        Move(x, y);
        Button(true, button);
        Button(false, button);
    }
    void DoubleClick(int x, int y) {
        Click(x, y);
        Button(true);
        Button(false);
    }
    // Press, move in steps past the drag threshold and on to the target,
    // (act midway,) release.
    void Drag(int x0, int y0, int x1, int y1, const std::function<void()>& midway = {}) {
        Move(x0, y0);
        Button(true);
        for (int i = 1; i <= 8; ++i)
            Move(x0 + (x1 - x0) * i / 8 + (i == 8 ? 0 : 1), y0 + (y1 - y0) * i / 8 + (i < 2 ? 6 : 0));
        if (midway)
            midway();
        Move(x1, y1);
        Button(false);
    }
    void Key(KeySym sym, bool shift = false, bool ctrl = false) {
        const KeyCode code = XKeysymToKeycode(d_, sym);
        const KeyCode shiftCode = XKeysymToKeycode(d_, XK_Shift_L), ctrlCode = XKeysymToKeycode(d_, XK_Control_L);
        if (ctrl)
            XTestFakeKeyEvent(d_, ctrlCode, True, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d_, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d_, shiftCode, False, CurrentTime);
        if (ctrl)
            XTestFakeKeyEvent(d_, ctrlCode, False, CurrentTime);
        Sync();
    }
    // ASCII text as typed on the server's keyboard map.
    void Type(const std::string& text) {
        for (const char c : text) {
            const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(d_, sym);
            Key(sym, XkbKeycodeToKeysym(d_, code, 0, 0) != sym);
        }
    }
    // Replaces the text of the focused edit.
    void Retype(const std::string& text) {
        Key(XK_a, false, true);
        Key(XK_BackSpace);
        Type(text);
    }

private:
    void Sync() { XSync(d_, False); }
    Display* d_;
};

// The real program, started with the probe.
class TProgram {
public:
    ~TProgram() { Stop(); }
    // fileSizeLimit: RLIMIT_FSIZE in bytes, as `ulimit -f` sets it.
    void Start(const std::vector<std::string>& env, const std::vector<std::string>& arguments,
               const std::string& errFile, rlim_t fileSizeLimit) {
        std::vector<char*> argv{const_cast<char*>(TW_TARNWICK)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            execv(TW_TARNWICK, argv.data());
            _exit(127);
        }
    }
    // False once the program has ended; how it ended is in Ending().
    bool Alive() {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return true;
        ending_ = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                      : "exited with " + std::to_string(WEXITSTATUS(status));
        pid_ = 0;
        return false;
    }
    const std::string& Ending() const { return ending_; }
    void Stop() {
        if (pid_ > 0 && Alive()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string ending_;
};

void Pause(int ms) { poll(nullptr, 0, ms); }

// Polls until done, at most the time given.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pause(30);
    }
    return true;
}

class DesignerUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!input_.Open())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        tds::TStandIn& server = testsupport::WireServer();
        address_ = server.Address();
        login_ = server.Config().Login;
        password_ = server.Config().Password;
        fs::create_directories(dir_.path() / "home" / ".config");
        fs::create_directories(dir_.path() / "probe");
        fs::create_directories(dir_.path() / "export");
        fs::create_directory(dir_.path() / "runtime");
        fs::permissions(dir_.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::string home = dir_.file("home");
        std::vector<std::string> env = {"HOME=" + home,
                                        "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share",
                                        "XDG_CACHE_HOME=" + home + "/.cache",
                                        "XDG_RUNTIME_DIR=" + dir_.file("runtime"),
                                        "QT_QPA_PLATFORM=xcb",
                                        "TW_UI_PROBE_DIR=" + dir_.file("probe"),
                                        "LD_PRELOAD=" + std::string(TW_UI_PROBE),
                                        // The probe comes first in a sanitized program too.
                                        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        program_.Start(env, arguments_, dir_.file("stderr.txt"), fileSizeLimit_);
    }
    void TearDown() override {
        if (IsSkipped())
            return;
        const bool alive = program_.Alive();
        program_.Stop();
        const std::string err = testsupport::ReadFile(dir_.file("stderr.txt"));
        EXPECT_TRUE(alive) << "the program ended: " << program_.Ending() << "\n" << err;
        for (const char* report : {"AddressSanitizer", "runtime error:", "LeakSanitizer"})
            EXPECT_EQ(err.find(report), std::string::npos) << err;
    }

    // The screen now.
    TScreen Look() {
        const std::string number = std::to_string(++looks_);
        const std::string request = dir_.file("probe/request");
        testsupport::WriteFile(request + ".new", number);
        fs::rename(request + ".new", request);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && program_.Alive()) {
            std::ifstream in(dir_.file("probe/ui.txt"));
            std::string first;
            if (in && std::getline(in, first) && first == number) {
                std::stringstream all;
                all << first << '\n' << in.rdbuf();
                return TScreen::Parse(all.str());
            }
            Pause(10);
        }
        ADD_FAILURE() << "no answer from the program (" << program_.Ending() << ")";
        return {};
    }
    // Looks until the screen shows what is asked; fails after the limit.
    TScreen Until(const std::function<bool(const TScreen&)>& shown, const std::string& what, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        TScreen s;
        while (std::chrono::steady_clock::now() < end) {
            s = Look();
            if (shown(s) || !program_.Alive())
                break;
            Pause(30);
        }
        if (!shown(s)) {
            // What was on the screen instead: each window's widgets with a
            // name or a text.
            std::string seen;
            for (const TWidget& w : s.Widgets)
                if (!w.Name.empty() || !w.Text.empty())
                    seen += w.Class + " " + w.Name + " \"" + w.Text.substr(0, 40) + "\" " + std::to_string(w.Rect.X) + "," +
                            std::to_string(w.Rect.Y) + " " + w.Flags + "\n";
            ADD_FAILURE() << "not shown: " << what << "\n" << seen;
        }
        return s;
    }
    void ClickOn(const TWidget* w) {
        ASSERT_NE(w, nullptr);
        // A check box or radio button takes clicks on its box and text only.
        const bool box = w->Class == "QCheckBox" || w->Class == "QRadioButton";
        input_.Click(box ? w->Rect.X + 8 : w->Rect.CenterX(), w->Rect.CenterY());
    }
    void ClickOn(const TItem* i) {
        ASSERT_NE(i, nullptr);
        input_.Click(i->Rect.X + std::min(40, i->Rect.W / 2), i->Rect.CenterY());
    }
    // Clicks into an edit and types its new text.
    void Fill(const TWidget* edit, const std::string& text) {
        ClickOn(edit);
        input_.Retype(text);
    }
    // From the welcome page through Source Database with the stand-in's
    // login, as the README tells it, to the Export type page.
    TScreen Connect() {
        TScreen s = Until([](const TScreen& s) {
            return s.Window("Tarnwick") && s.Named("bNext") && s.Named("bNext")->Enabled();
        }, "the wizard");
        if (HasFailure())
            return s;
        ClickOn(s.Named("bNext"));

        // ---- Source Database: the keyboard is in Server, whose "(local)"
        // the server typed on arrival replaces; then the stand-in's login.
        s = Until([](const TScreen& s) {
            const TWidget* server = s.Named("cbServer");
            return server && server->Text == "(local)" && server->Flags.find('f') != std::string::npos;
        }, "the Source Database page, the keyboard in Server");
        if (HasFailure())
            return s;
        input_.Type(address_);
        s = Until([&](const TScreen& s) { return s.Named("cbServer") && s.Named("cbServer")->Text == address_; },
                  "the server typed");
        if (HasFailure())
            return s;
        ClickOn(s.Named("rbSQLAuth"));
        s = Until([](const TScreen& s) { return s.Named("edLogin") && s.Named("edLogin")->Enabled(); }, "the login");
        if (HasFailure())
            return s;
        Fill(s.Named("edLogin"), login_);
        Fill(s.Named("edPassword"), password_);
        Fill(s.Named("edDatabase"), "Sales");
        ClickOn(s.Named("bNext"));
        return Until([](const TScreen& s) { return s.Named("rgDataFormat") != nullptr; }, "the Export type page", 60);
    }
    // From the Objects page: the table by a double click, then Next through
    // Fields to Export and Data Export Options to Start Export, clicked.
    void ExportTable(const std::string& name) {
        auto list = [](const TScreen& s, const char* side) { return s.Named(side, s.Named("dlExportedTables")); };
        TScreen s = Until([&](const TScreen& s) { return s.Item(list(s, "lvLeft"), name) != nullptr; }, "the tables");
        ASSERT_FALSE(HasFailure());
        const TItem* table = s.Item(list(s, "lvLeft"), name);
        input_.DoubleClick(table->Rect.X + 20, table->Rect.CenterY());
        s = Until([&](const TScreen& s) { return s.Item(list(s, "lvRight"), name) != nullptr; }, name + " selected");
        ASSERT_FALSE(HasFailure());
        ClickOn(s.Named("bNext"));
        s = Until([](const TScreen& s) { return s.Named("tsExportedFields") != nullptr; }, "Fields to Export");
        ASSERT_FALSE(HasFailure());
        StartExportFromTheFieldsPage(s);
    }
    // From Fields to Export: Next through Data Export Options to the
    // summary, and Start Export clicked.
    void StartExportFromTheFieldsPage(TScreen s) {
        ClickOn(s.Named("bNext"));
        s = Until([](const TScreen& s) { return s.Named("tsSummary") == nullptr && s.Named("tsExportedFields") == nullptr; },
                  "Data Export Options");
        ASSERT_FALSE(HasFailure());
        ClickOn(s.Named("bNext"));
        s = Until([](const TScreen& s) {
            return s.Named("tsSummary") && s.Named("bNext") && s.Named("bNext")->Text == "&Start Export";
        }, "the summary with Start Export");
        ASSERT_FALSE(HasFailure());
        ClickOn(s.Named("bNext"));
    }
    // From the Export type page: CSV into the export folder, then Objects ▸
    // Queries ▸ New query, until the designer's catalog tree lists the
    // tables.
    TScreen OpenDesigner(TScreen s) {
        ClickOn(s.Find([](const TWidget& w) { return w.Class == "QRadioButton" && w.Text.find("CSV") != std::string::npos; }));
        Fill(s.Named("cbExportDir"), dir_.file("export"));
        ClickOn(s.Named("bNext"));
        s = Until([](const TScreen& s) { return s.Entry("Queries") != nullptr; }, "the Objects page");
        if (HasFailure())
            return s;
        const TEntry* queries = s.Entry("Queries");
        input_.Click(queries->Rect.CenterX(), queries->Rect.CenterY());
        s = Until([](const TScreen& s) { return s.Named("bNewQuery") && s.Named("bNewQuery")->Enabled(); }, "New query");
        if (HasFailure())
            return s;
        ClickOn(s.Named("bNewQuery"));
        return Until([](const TScreen& s) {
            return s.Window("Query Builder") && s.Item(Tree(s), "damage") && s.Item(Tree(s), "types");
        }, "the catalog's tables");
    }
    // The designer's catalog tree and its table windows.
    static const TWidget* Tree(const TScreen& s) { return s.Named("tvMetadata"); }
    // The criteria grid's cell `offset` columns right of the Expression of
    // the row whose expression is a table's id; null while not shown.
    static const TItem* IdRowCell(const TScreen& s, int offset) {
        const TItem* id = nullptr;
        for (const TItem* i : s.ItemsOf(s.Named("SelectListGrid")))
            if (!id && i->Text.size() > 3 && i->Text.compare(i->Text.size() - 3, 3, ".id") == 0)
                id = i;
        if (id)
            for (const TItem* i : s.ItemsOf(s.Named("SelectListGrid")))
                if (i->Path == id->Path && i->Col == id->Col + offset)
                    return i;
        return nullptr;
    }
    static std::vector<const TWidget*> Windows(const TScreen& s) {
        return s.All([](const TWidget& w) { return w.Name == "DatasourceWindow"; });
    }
    // Rows of a query on the stand-in's SQLite file, sorted (or in the
    // order SQLite gives them).
    std::string SqliteRows(const std::string& sql, bool inOrder = false) {
        return testsupport::RunPython("import sqlite3, sys\n"
                                      "rows = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()\n"
                                      "rows = [tuple('' if v is None else str(v) for v in r) for r in rows]\n"
                                      "print(rows if sys.argv[3] == 'in order' else sorted(rows))",
                                      {testsupport::WireFixture().Database, sql, inOrder ? "in order" : "sorted"})
            .out;
    }
    // The rows of a CSV file the export wrote (its header line left out;
    // the wizard writes a null as NULL), sorted or in the file's order.
    std::string CsvRows(const std::string& file, bool inOrder = false) {
        return testsupport::RunPython("import csv, sys\n"
                                      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')))\n"
                                      "rows = [tuple('' if v == 'NULL' else v for v in r) for r in rows[1:]]\n"
                                      "print(rows if sys.argv[2] == 'in order' else sorted(rows))",
                                      {file, inOrder ? "in order" : "sorted"})
            .out;
    }
    static const TWidget* ToolButton(const TScreen& s, const std::string& text) {
        return s.Find([&](const TWidget& w) { return w.Class == "QToolButton" && w.Text == text; });
    }
    // Clicks a grid cell until its editor opens on it: on a busy machine the
    // grid may still be laid out when it is first seen, and a click then
    // opens the editor of another cell.
    TScreen EditCell(const std::function<const TItem*(const TScreen&)>& cell, const std::string& what) {
        TScreen s = Look();
        for (int attempt = 0; attempt < 4; ++attempt) {
            const TItem* c = cell(s);
            if (!c)
                break;
            const TRect at = c->Rect;
            input_.Click(at.X + std::min(40, at.W / 2), at.CenterY());
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end) {
                s = Look();
                const TWidget* editor = s.Named("InplaceEdit");
                if (editor && s.Named("InplaceEditText") && std::abs(editor->Rect.CenterY() - at.CenterY()) < at.H &&
                    editor->Rect.CenterX() >= at.X && editor->Rect.CenterX() < at.Right())
                    return s;
                Pause(30);
            }
        }
        ADD_FAILURE() << "no editor on " << what;
        return s;
    }
    // Types a path into the open file dialog and takes it with Return, each
    // only once the dialog's name box holds the keyboard and then the whole
    // path: on a busy machine keys sent earlier reach another widget. The
    // pointer is moved out of the way first, as the name box's completion
    // list takes Return for the entry under the pointer; should the dialog
    // still be open, the path is entered again.
    void EnterInFileDialog(const std::string& path) {
        auto nameBox = [](const TScreen& s) -> const TWidget* {
            const TWidget* dialog = s.OfClass("QFileDialog");
            return dialog ? s.Find([](const TWidget& w) {
                return w.Class == "QLineEdit" && w.Flags.find('f') != std::string::npos;
            }, dialog) : nullptr;
        };
        input_.Move(1, 1);
        for (int attempt = 0; attempt < 3; ++attempt) {
            TScreen s = Until([&](const TScreen& s) { return nameBox(s) != nullptr || !s.OfClass("QFileDialog"); },
                              "the file dialog's name box with the keyboard");
            if (HasFailure() || !s.OfClass("QFileDialog"))
                return;
            if (nameBox(s)->Text != path) {
                input_.Retype(path);
                Until([&](const TScreen& s) { return nameBox(s) && nameBox(s)->Text == path; }, path + " in the name box");
                if (HasFailure())
                    return;
            }
            input_.Key(XK_Return);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end)
                if (!Look().OfClass("QFileDialog"))
                    return;
                else
                    Pause(50);
        }
        Until([](const TScreen& s) { return !s.OfClass("QFileDialog"); }, "the file dialog closed by " + path);
    }
    // Types into the named cell editor and takes it with Return once the
    // editor holds the text and the keyboard (a Return that reaches the
    // dialog instead takes OK).
    void FillAndEnter(const std::string& editor, const std::string& text) {
        TScreen s = Look();
        Fill(s.Named(editor), text);
        Until([&](const TScreen& s) {
            const TWidget* e = s.Named(editor);
            return e && e->Text == text && e->Flags.find('f') != std::string::npos;
        }, text + " typed in " + editor);
        if (!HasFailure())
            input_.Key(XK_Return);
    }
    // From the designer: the query file opened into the SQL view, then the
    // design view asked for.
    TScreen OpenQueryFile(TScreen s, const std::string& file) {
        ClickOn(ToolButton(s, "Open query"));
        s = Until([](const TScreen& s) { return s.OfClass("QFileDialog") && s.OfClass("QFileDialog")->Exposed(); },
                  "the open dialog");
        if (HasFailure())
            return s;
        EnterInFileDialog(file);
        if (HasFailure())
            return s;
        s = Until([&](const TScreen& s) {
            const TWidget* view = s.Named("bbViewType");
            return s.OfClass("QFileDialog") == nullptr && view && view->Text == "Design View";
        }, "the SQL view with the file");
        if (!HasFailure())
            ClickOn(s.Named("bbViewType"));
        return s;
    }
    // From the designer: OK saves the query to the wizard, which exports it
    // to CSV; the file written (empty after a failure).
    std::string ExportTheQuery(TScreen s) {
        const TWidget* dialog = s.Window("Query Builder");
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return {};
        ClickOn(s.Find([](const TWidget& w) { return w.Class == "QPushButton" && w.Text == "&OK"; }, dialog));
        s = Until([](const TScreen& s) {
            return s.Window("Query Builder") == nullptr && s.Item(s.Named("tlExportedQueries"), "Query 1");
        }, "the query in the wizard");
        if (HasFailure())
            return {};
        ClickOn(s.Named("bNext"));
        s = Until([](const TScreen& s) { return s.Named("tsExportedFields") != nullptr; }, "the fields page");
        if (HasFailure())
            return {};
        for (int page = 0; page < 2; ++page) {
            ClickOn(s.Named("bNext"));
            Pause(0);
            s = Look();
        }
        s = Until([](const TScreen& s) { return s.Named("tsSummary") != nullptr; }, "the summary");
        if (HasFailure())
            return {};
        ClickOn(s.Named("bNext"));
        std::string csv;
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& e : fs::directory_iterator(dir_.path() / "export"))
                if (e.path().extension() == ".csv")
                    csv = e.path().string();
            return !csv.empty();
        }, 60000)) << "the CSV file";
        return csv;
    }

    // The ids of a query's rows on the stand-in's SQLite file, and those of
    // a CSV file the export wrote (its first column), sorted.
    std::string SqliteIds(const std::string& sql) {
        return testsupport::RunPython("import sqlite3, sys\n"
                                      "print(sorted(r[0] for r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2])))",
                                      {testsupport::WireFixture().Database, sql})
            .out;
    }
    std::string CsvIds(const std::string& file) {
        return testsupport::RunPython("import csv, sys\n"
                                      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')))\n"
                                      "print(sorted(int(r[0]) for r in rows[1:]))",
                                      {file})
            .out;
    }
    // The window a widget is in.
    static const TWidget* WindowOf(const TScreen& s, const TWidget* w) {
        while (w && !w->IsWindow()) {
            const auto it = s.ById.find(w->Parent);
            w = it == s.ById.end() ? nullptr : it->second;
        }
        return w;
    }
    // A message box whose text holds the part, and its button.
    static const TWidget* MessageBox(const TScreen& s, const std::string& part) {
        return s.Find([&](const TWidget& w) { return w.Name == "Message" && w.Text.find(part) != std::string::npos; });
    }
    static const TWidget* BoxButton(const TScreen& s, const TWidget* message, const std::string& text) {
        const TWidget* box = WindowOf(s, message);
        return box ? s.Find([&](const TWidget& w) { return w.Class == "QPushButton" && w.Text == text; }, box) : nullptr;
    }
    // The union bar's part buttons, left to right, and its brackets.
    static std::vector<const TWidget*> UnionButtons(const TScreen& s) {
        auto all = s.All([](const TWidget& w) { return w.Name == "UnionButton"; });
        std::sort(all.begin(), all.end(), [](const TWidget* a, const TWidget* b) { return a->Rect.X < b->Rect.X; });
        return all;
    }
    static size_t UnionBrackets(const TScreen& s) {
        return s.All([](const TWidget& w) { return w.Name == "LeftBracket" || w.Name == "RightBracket"; }).size();
    }
    // A union part button's menu entry, chosen by mouse.
    void ChooseFromUnionMenu(const TWidget* button, const std::string& entry) {
        ASSERT_NE(button, nullptr);
        input_.Click(button->Rect.CenterX(), button->Rect.CenterY(), 3);
        TScreen m = Until([&](const TScreen& s) { return s.Entry(entry) != nullptr; }, "the entry " + entry);
        ASSERT_FALSE(HasFailure());
        const TEntry* e = m.Entry(entry);
        input_.Click(e->Rect.CenterX(), e->Rect.CenterY());
    }
    // Chooses a combo box's entry as a user does with its list open: the
    // first entry, then down to the entry's place in the list, Return.
    void ChooseInCombo(const std::string& combo, int place, const std::string& entry) {
        TScreen s = Look();
        ClickOn(s.Named(combo));
        Until([](const TScreen& s) { return s.OfClass("QComboBoxListView") != nullptr; }, "the list of " + combo);
        if (HasFailure())
            return;
        input_.Key(XK_Home);
        for (int i = 0; i < place; ++i)
            input_.Key(XK_Down);
        input_.Key(XK_Return);
        Until([&](const TScreen& s) { return s.Named(combo) && s.Named(combo)->Text == entry; }, combo + " " + entry);
    }

    testsupport::TempDir dir_;
    TInput input_;
    TProgram program_;
    rlim_t fileSizeLimit_ = RLIM_INFINITY;
    std::vector<std::string> arguments_;  // the program's command line
    std::string address_, login_, password_;
    int looks_ = 0;
};

// Connect, Objects ▸ Queries ▸ New query, and in the designer: two tables
// by double click, a join drawn by dragging a field onto a field, a table
// dragged from the catalog onto the pane and closed again, a window moved
// and sized, the link and datasource dialogs by double click, a field
// checked and its grid row edited, a union part dragged onto another, bad
// drags that change nothing; then the query saved as a .sql file and
// opened again, executed into the data view, saved to the wizard and
// exported to CSV.
TEST_F(DesignerUnderX, EveryGestureOfTheDesignerThroughTheWindowSystem) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    // The history is on disk as soon as the connection succeeded.
    const std::string registry = testsupport::ReadFile(dir_.file("home/.config/Velmora/Tarnwick/registry.ini"));
    EXPECT_NE(registry.find(address_), std::string::npos) << registry;

    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    // The window whose caption names the table, and the row of a field in
    // its list.
    auto window = [&](const TScreen& s, const std::string& table) -> const TWidget* {
        for (const TWidget* w : Windows(s))
            if (w->Accessible.find(table) != std::string::npos)
                return w;
        return nullptr;
    };
    auto field = [&](const TScreen& s, const std::string& table, const std::string& name) -> const TItem* {
        const TWidget* w = window(s, table);
        return w ? s.Item(s.Named("FieldsList", w), name) : nullptr;
    };
    auto doubleClickItem = [&](const TItem* item) {
        ASSERT_NE(item, nullptr);
        input_.DoubleClick(item->Rect.X + 20, item->Rect.CenterY());
    };
    doubleClickItem(s.Item(Tree(s), "damage"));
    s = Until([&](const TScreen& s) { return Windows(s).size() == 1; }, "the damage window");
    ASSERT_FALSE(HasFailure());
    doubleClickItem(s.Item(Tree(s), "types"));
    s = Until([&](const TScreen& s) { return field(s, "damage", "id") && field(s, "types", "id"); },
              "two windows with their fields");
    ASSERT_FALSE(HasFailure());

    // ---- A join drawn by dragging damage.id onto types.id.
    // Each press lands on another point of its row: two presses at one
    // point in quick succession would be a double click.
    int pressAt = 30;
    auto dragField = [&](const TItem* from, const TItem* to, const std::function<void()>& midway = {}) {
        ASSERT_TRUE(from && to);
        pressAt = pressAt >= 90 ? 30 : pressAt + 20;
        input_.Drag(from->Rect.X + pressAt, from->Rect.CenterY(), to->Rect.X + 30, to->Rect.CenterY(), midway);
    };
    dragField(field(s, "damage", "id"), field(s, "types", "id"));
    ASSERT_TRUE(program_.Alive()) << "the first drag";
    // The fields to output: damage.name and types.c_int, by their boxes.
    for (const auto& [table, name] : {std::pair<std::string, std::string>{"damage", "name"}, {"types", "c_int"}}) {
        const TItem* row = field(s, table, name);
        ASSERT_NE(row, nullptr) << name;
        input_.Click(row->Rect.X + 8, row->Rect.CenterY());
    }
    s = Until([&](const TScreen& s) { return field(s, "types", "c_int") && field(s, "types", "c_int")->Check == 2; },
              "c_int checked");
    ASSERT_FALSE(HasFailure());

    // ---- Bad drags change nothing: released outside every window, Escape,
    // onto the window the field came from.
    const TItem* name = field(s, "damage", "name");
    dragField(name, name);
    input_.Drag(name->Rect.X + 100, name->Rect.CenterY(), 1270, 1015);
    // Escape once the program has started the drag (it may otherwise see
    // the key before the moves).
    dragField(name, field(s, "types", "id"), [&] {
        Until([](const TScreen& s) { return s.Cursor >= 0; }, "the drag's cursor");
        input_.Key(XK_Escape);
    });
    ASSERT_TRUE(program_.Alive()) << "the bad drags";
    s = Until([&](const TScreen& s) { return s.Window("Query Builder") && Windows(s).size() == 2; },
              "the design as it was");
    ASSERT_FALSE(HasFailure());

    // ---- A table dragged from the catalog onto the pane, then closed by
    // its caption's close button.
    const TWidget* pane = s.Named("DesignCanvas");
    ASSERT_NE(pane, nullptr);
    const TItem* longRows = s.Item(Tree(s), "long_rows");
    ASSERT_NE(longRows, nullptr);
    ASSERT_NE(window(s, "damage"), nullptr);
    const TRect damageAt = window(s, "damage")->Rect;
    input_.Drag(longRows->Rect.X + 20, longRows->Rect.CenterY(), damageAt.X + 20, damageAt.Bottom() + 60);
    s = Until([&](const TScreen& s) { return window(s, "long_rows") != nullptr; }, "the dropped table");
    ASSERT_FALSE(HasFailure());
    const TWidget* dropped = window(s, "long_rows");
    EXPECT_LE(std::abs(dropped->Rect.X - (damageAt.X + 20)), 20);
    EXPECT_LE(std::abs(dropped->Rect.Y - (damageAt.Bottom() + 60)), 20);
    input_.Click(dropped->Rect.Right() - 10, dropped->Rect.Y + 9);
    s = Until([&](const TScreen& s) { return Windows(s).size() == 2; }, "the dropped table closed");
    ASSERT_FALSE(HasFailure());

    // ---- The types window moved by its caption, damage's sized by its
    // corner.
    const TWidget* types = window(s, "types");
    ASSERT_NE(types, nullptr);
    const TRect before = types->Rect;
    input_.Drag(before.X + 30, before.Y + 8, before.X + 130, before.Y + 108);
    // The program may be seen halfway through the moves: wait for the end.
    s = Until([&](const TScreen& s) {
        return window(s, "types") && std::abs(window(s, "types")->Rect.Y - before.Y - 100) <= 10 &&
               std::abs(window(s, "types")->Rect.X - before.X - 100) <= 10;
    }, "the window moved");
    ASSERT_FALSE(HasFailure());
    const TRect small = window(s, "damage")->Rect;
    input_.Drag(small.Right() - 2, small.Bottom() - 2, small.Right() + 58, small.Bottom() + 38);
    s = Until([&](const TScreen& s) {
        return window(s, "damage") && std::abs(window(s, "damage")->Rect.W - small.W - 60) <= 10 &&
               std::abs(window(s, "damage")->Rect.H - small.H - 40) <= 10;
    }, "the window sized");
    ASSERT_FALSE(HasFailure());

    // ---- The link dialog by a double click on the line, just out of
    // damage's right edge at its id row: all rows from damage (LEFT JOIN).
    const TWidget* damage = window(s, "damage");
    const TItem* damageId = field(s, "damage", "id");
    ASSERT_TRUE(damage && damageId);
    input_.DoubleClick(damage->Rect.Right() + 4, damageId->Rect.CenterY());
    s = Until([](const TScreen& s) { return s.Window("Link Properties") != nullptr; }, "the link dialog");
    ASSERT_FALSE(HasFailure());
    const TWidget* linkDialog = s.Window("Link Properties");
    const TWidget* left = s.Named("cbAllFromLeft", linkDialog);
    const TWidget* right = s.Named("cbAllFromRight", linkDialog);
    ASSERT_TRUE(left && right);
    // The damage side is the one whose edit names it.
    const TWidget* leftObject = s.Named("eLeftObj", linkDialog);
    ClickOn(leftObject && leftObject->Text.find("damage") != std::string::npos ? left : right);
    ClickOn(s.Named("bOk", linkDialog));
    s = Until([](const TScreen& s) { return s.Window("Link Properties") == nullptr; }, "the link dialog closed");
    ASSERT_FALSE(HasFailure());

    // ---- The datasource dialog by a double click on damage's caption:
    // the alias "d".
    damage = window(s, "damage");
    input_.DoubleClick(damage->Rect.X + 40, damage->Rect.Y + 8);
    s = Until([](const TScreen& s) { return s.Window("Datasource Properties") != nullptr; }, "the datasource dialog");
    ASSERT_FALSE(HasFailure());
    const TWidget* dsDialog = s.Window("Datasource Properties");
    Fill(s.Named("eAlias", dsDialog), "d");
    ClickOn(s.Named("bOk", dsDialog));
    s = Until([&](const TScreen& s) { return window(s, "d (") != nullptr; }, "the alias in the caption");
    ASSERT_FALSE(HasFailure());

    // ---- The grid: c_int's alias typed into its row.
    // The Alias cell follows Expression and Aggregate.
    s = EditCell([](const TScreen& s) -> const TItem* {
        const TWidget* grid = s.Named("SelectListGrid");
        const TItem* cInt = nullptr;
        for (const TItem* i : s.ItemsOf(grid))
            if (i->Text.find("c_int") != std::string::npos)
                cInt = i;
        if (cInt)
            for (const TItem* i : s.ItemsOf(grid))
                if (i->Path == cInt->Path && i->Col == cInt->Col + 2)
                    return i;
        return nullptr;
    }, "the Alias cell of c_int");
    ASSERT_FALSE(HasFailure());
    FillAndEnter("InplaceEditText", "amount");
    ASSERT_FALSE(HasFailure());

    // ---- A union part dragged onto another: the part copied from the
    // button's menu (a UNION of two equal parts has the rows of one), then
    // the second button dragged onto the first.
    s = Until([](const TScreen& s) { return s.Named("UnionButton") != nullptr; }, "the union bar");
    ASSERT_FALSE(HasFailure());
    const TWidget* q = s.Named("UnionButton");
    input_.Click(q->Rect.CenterX(), q->Rect.CenterY(), 3);
    s = Until([](const TScreen& s) { return s.Entry("Copy Union Sub-Query") != nullptr; }, "the part's menu");
    ASSERT_FALSE(HasFailure());
    const TEntry* copy = s.Entry("Copy Union Sub-Query");
    input_.Click(copy->Rect.CenterX(), copy->Rect.CenterY());
    auto buttons = [](const TScreen& s) {
        return s.All([](const TWidget& w) { return w.Name == "UnionButton"; });
    };
    s = Until([&](const TScreen& s) { return buttons(s).size() == 2; }, "two union parts");
    ASSERT_FALSE(HasFailure());
    for (const TWidget* b : buttons(s))
        EXPECT_EQ(b->Tip.rfind("Sub-query ", 0), 0u) << b->Tip;
    const TWidget* second = buttons(s)[0]->Rect.X < buttons(s)[1]->Rect.X ? buttons(s)[1] : buttons(s)[0];
    const TWidget* first = second == buttons(s)[0] ? buttons(s)[1] : buttons(s)[0];
    const std::string secondId = second->Id;
    input_.Drag(second->Rect.CenterX(), second->Rect.CenterY(), first->Rect.CenterX(), first->Rect.CenterY());
    s = Until([&](const TScreen& s) {
        const auto b = buttons(s);
        return b.size() == 2 && (b[0]->Id == secondId ? b[0]->Rect.X < b[1]->Rect.X : b[1]->Rect.X < b[0]->Rect.X);
    }, "the dragged part first");
    ASSERT_FALSE(HasFailure());

    // ---- Saved as a .sql file, opened again into the SQL view, back to
    // the design view.
    const std::string sqlFile = dir_.file("query.sql");
    ClickOn(ToolButton(s, "Save query to file"));
    s = Until([](const TScreen& s) { return s.OfClass("QFileDialog") && s.OfClass("QFileDialog")->Exposed(); },
              "the save dialog");
    ASSERT_FALSE(HasFailure());
    EnterInFileDialog(sqlFile);
    ASSERT_FALSE(HasFailure());
    s = Until([&](const TScreen&) { return fs::exists(sqlFile); }, "the .sql file", 20);
    ASSERT_FALSE(HasFailure());
    std::string saved = testsupport::ReadFile(sqlFile);
    std::transform(saved.begin(), saved.end(), saved.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* part : {"from dbo.damage d left join", "union", "as amount"})
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in " << saved;
    s = Until([](const TScreen& s) { return s.OfClass("QFileDialog") == nullptr; }, "the save dialog closed");
    ASSERT_FALSE(HasFailure());
    s = OpenQueryFile(s, sqlFile);
    ASSERT_FALSE(HasFailure());
    s = Until([&](const TScreen& s) { return Windows(s).size() == 2 && buttons(s).size() == 2; },
              "the design again");
    ASSERT_FALSE(HasFailure());

    // ---- Execute: the rows in the data view.
    const std::string expected = SqliteRows("select d.name, t.c_int from damage d left join types t on t.id = d.id");
    ClickOn(ToolButton(s, "Execute"));
    s = Until([](const TScreen& s) {
        const TWidget* view = s.Named("grMainDBTableView");
        return view && s.ItemsOf(view).size() >= 20;
    }, "the data view's rows");
    ASSERT_FALSE(HasFailure());
    std::map<std::string, std::vector<std::string>> shown;
    for (const TItem* i : s.ItemsOf(s.Named("grMainDBTableView")))
        shown[i->Path].push_back(i->Text == "NULL" ? "" : i->Text);
    std::vector<std::vector<std::string>> rows;
    for (auto& [row, cells] : shown)
        rows.push_back(cells);
    std::sort(rows.begin(), rows.end());
    std::string viewRows = "[";
    for (size_t i = 0; i < rows.size(); ++i)
        viewRows += (i ? ", ('" : "('") + rows[i][0] + "', '" + rows[i][1] + "')";
    EXPECT_EQ(viewRows + "]\n", expected);

    // ---- OK saves the query to the wizard; the export writes its rows.
    const std::string csv = ExportTheQuery(s);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(CsvRows(csv), expected);
    const std::string written = testsupport::ReadFile(csv);
    const std::string header = written.substr(0, written.find('\n'));
    EXPECT_NE(header.find("amount"), std::string::npos) << header;
}

// A query sorted by an alias that shadows a column (the negated c_smallint
// named c_smallint), opened from its file and sorted again in the grid by a
// second row: the export holds the rows the server gives for the original,
// in its order, not sorted by the table's column.
TEST_F(DesignerUnderX, ASortByAnAliasThatShadowsAColumnStaysOnTheAlias) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    const std::string original = "SELECT id, 0 - c_smallint AS c_smallint FROM types ORDER BY c_smallint";
    const std::string sqlFile = dir_.file("shadow.sql");
    testsupport::WriteFile(sqlFile, "SELECT id, 0 - c_smallint AS c_smallint FROM dbo.types ORDER BY c_smallint");
    s = OpenQueryFile(s, sqlFile);
    ASSERT_FALSE(HasFailure());
    // The grid's row of id: its Sort Type cell follows Expression,
    // Aggregate and Alias.
    auto idRow = [](const TScreen& s) { return IdRowCell(s, 0); };
    s = Until([&](const TScreen& s) { return Windows(s).size() == 1 && idRow(s); }, "the design with its grid");
    ASSERT_FALSE(HasFailure());
    s = EditCell([](const TScreen& s) { return IdRowCell(s, 3); }, "the Sort Type cell");
    ASSERT_FALSE(HasFailure());
    FillAndEnter("InplaceEditText", "Ascending");
    ASSERT_FALSE(HasFailure());
    s = Until([&](const TScreen& s) {
        for (const TItem* i : s.ItemsOf(s.Named("SelectListGrid")))
            if (i->Text == "2" && idRow(s) && i->Path == idRow(s)->Path)
                return true;
        return false;
    }, "id sorted second");
    ASSERT_FALSE(HasFailure());

    const std::string csv = ExportTheQuery(s);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(CsvRows(csv, true), SqliteRows(original, true));
}

// A criteria cell's list opened with the mouse (the button of Aggregate),
// then Escape: the list closes and nothing else. Escape where no list is
// open, with the design changed (a query opened), asks before the Query
// Builder closes; No keeps it.
TEST_F(DesignerUnderX, EscapeOnAListOpenedByMouseClosesOnlyTheList) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    const std::string sqlFile = dir_.file("ids.sql");
    testsupport::WriteFile(sqlFile, "SELECT id FROM dbo.types");
    s = OpenQueryFile(s, sqlFile);
    ASSERT_FALSE(HasFailure());
    s = Until([](const TScreen& s) { return Windows(s).size() == 1 && IdRowCell(s, 0); }, "the design with its grid");
    ASSERT_FALSE(HasFailure());
    s = EditCell([](const TScreen& s) { return IdRowCell(s, 1); }, "the Aggregate cell");
    ASSERT_FALSE(HasFailure());
    s = Until([](const TScreen& s) { return s.Named("InplaceEditButton") != nullptr; }, "the cell's list button");
    ASSERT_FALSE(HasFailure());
    ClickOn(s.Named("InplaceEditButton"));
    s = Until([](const TScreen& s) { return s.Named("InplaceEditList") != nullptr; }, "the open list");
    ASSERT_FALSE(HasFailure());
    input_.Key(XK_Escape);
    s = Until([](const TScreen& s) { return s.Named("InplaceEditList") == nullptr; }, "the list closed");
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(s.Window("Query Builder"), nullptr) << "Escape closed only the list";
    EXPECT_EQ(MessageBox(s, ""), nullptr);

    ClickOn(s.Item(Tree(s), "damage"));
    input_.Key(XK_Escape);
    s = Until([](const TScreen& s) { return MessageBox(s, "discard the changes") != nullptr; }, "the question");
    ASSERT_FALSE(HasFailure());
    ClickOn(BoxButton(s, MessageBox(s, "discard the changes"), "&No"));
    s = Until([](const TScreen& s) { return MessageBox(s, "") == nullptr; }, "the question answered");
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(s.Window("Query Builder"), nullptr) << "No keeps the design";
}

// A query whose sub-query is correlated to the types table, opened from its
// file: types renamed in the datasource dialog to the sub-query's own alias
// is refused with the reason, and the dialog stays open; types closed by its
// caption's button takes the sub-query's condition whole, and the export
// holds every damage row, as the query without types gives them.
TEST_F(DesignerUnderX, AScopesReferencesKeepTheirSourceThroughRenameAndRemoval) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    const std::string sqlFile = dir_.file("correlated.sql");
    testsupport::WriteFile(sqlFile, "SELECT d.id FROM dbo.damage d, dbo.types t WHERE t.id = d.id AND NOT EXISTS "
                                    "(SELECT 1 FROM dbo.damage d2 WHERE d2.id = t.id AND d2.id > 2)");
    s = OpenQueryFile(s, sqlFile);
    ASSERT_FALSE(HasFailure());
    auto window = [](const TScreen& s, const std::string& caption) -> const TWidget* {
        for (const TWidget* w : Windows(s))
            if (w->Accessible.find(caption) != std::string::npos)
                return w;
        return nullptr;
    };
    s = Until([&](const TScreen& s) { return Windows(s).size() == 2 && window(s, "t ("); }, "the two windows");
    ASSERT_FALSE(HasFailure());

    // ---- types renamed d2.
    const TWidget* types = window(s, "t (");
    input_.DoubleClick(types->Rect.X + 40, types->Rect.Y + 8);
    s = Until([](const TScreen& s) { return s.Window("Datasource Properties") != nullptr; }, "the datasource dialog");
    ASSERT_FALSE(HasFailure());
    Fill(s.Named("eAlias", s.Window("Datasource Properties")), "d2");
    ClickOn(s.Named("bOk", s.Window("Datasource Properties")));
    const std::string refusal = "The source cannot go by the name \"d2\"";
    s = Until([&](const TScreen& s) { return MessageBox(s, refusal) != nullptr; }, "the refusal");
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(MessageBox(s, refusal)->Text.find("t.id would then name another source"), std::string::npos)
        << MessageBox(s, refusal)->Text;
    ClickOn(BoxButton(s, MessageBox(s, refusal), "OK"));
    s = Until([&](const TScreen& s) { return MessageBox(s, refusal) == nullptr; }, "the refusal closed");
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(s.Window("Datasource Properties"), nullptr) << "the dialog stays open";
    ClickOn(s.Named("bCancel", s.Window("Datasource Properties")));
    s = Until([&](const TScreen& s) { return s.Window("Datasource Properties") == nullptr && window(s, "t ("); },
              "the dialog closed, types still t");
    ASSERT_FALSE(HasFailure());

    // ---- types closed.
    types = window(s, "t (");
    input_.Click(types->Rect.Right() - 10, types->Rect.Y + 9);
    s = Until([&](const TScreen& s) { return Windows(s).size() == 1; }, "types closed");
    ASSERT_FALSE(HasFailure());

    const std::string csv = ExportTheQuery(s);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(CsvIds(csv), SqliteIds("SELECT d.id FROM damage d"));
}

// A filter built by mouse in the filter builder on a date, a text and a
// number column (a value that is no date refused beside the box first): the
// tree writes each value as SQL Server's literal of its column's type,
// Check Filter counts what the stand-in's SQLite file keeps, and the export
// writes exactly those rows.
TEST_F(DesignerUnderX, AFilterBuiltByMouseExportsTheRowsItKeeps) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    ClickOn(s.Find([](const TWidget& w) { return w.Class == "QRadioButton" && w.Text.find("CSV") != std::string::npos; }));
    Fill(s.Named("cbExportDir"), dir_.file("export"));
    ClickOn(s.Named("bNext"));
    auto list = [](const TScreen& s, const char* side) { return s.Named(side, s.Named("dlExportedTables")); };
    s = Until([&](const TScreen& s) { return s.Item(list(s, "lvLeft"), "dbo.damage") != nullptr; }, "the tables");
    ASSERT_FALSE(HasFailure());
    const TItem* table = s.Item(list(s, "lvLeft"), "dbo.damage");
    input_.DoubleClick(table->Rect.X + 20, table->Rect.CenterY());
    s = Until([&](const TScreen& s) { return s.Item(list(s, "lvRight"), "dbo.damage") != nullptr; }, "damage chosen");
    ASSERT_FALSE(HasFailure());
    ClickOn(s.Named("bNext"));

    // ---- Fields to Export: the Filter row's button opens the builder.
    auto filterCell = [](const TScreen& s) -> const TItem* {
        const TWidget* grid = s.Named("vgTableProps");
        const TItem* caption = s.Item(grid, "Filter");
        if (!caption)
            return nullptr;
        for (const TItem* i : s.ItemsOf(grid))
            if (i->Path == caption->Path && i->Col == 1)
                return i;
        return nullptr;
    };
    s = Until([&](const TScreen& s) { return filterCell(s) != nullptr; }, "the Filter row");
    ASSERT_FALSE(HasFailure());
    const TItem* cell = filterCell(s);
    input_.DoubleClick(cell->Rect.CenterX(), cell->Rect.CenterY());
    auto button = [](const TScreen& s) { return s.OfClass("QLineEditIconButton", "", s.Named("vgTableProps")); };
    s = Until([&](const TScreen& s) { return button(s) != nullptr; }, "the Filter cell's button");
    ASSERT_FALSE(HasFailure());
    ClickOn(button(s));
    s = Until([](const TScreen& s) { return s.Window("Data Filter Builder") && s.Named("bAddCondition"); },
              "the filter builder");
    ASSERT_FALSE(HasFailure());

    // ---- day < 2024-01-09, after a value that is no date.
    ClickOn(s.Named("bAddCondition"));
    Until([](const TScreen& s) { return s.Named("cbField") != nullptr; }, "a condition");
    ChooseInCombo("cbField", 2, "day");
    ChooseInCombo("cbOperator", 2, "<");
    ASSERT_FALSE(HasFailure());
    s = Look();
    Fill(s.Named("edValue"), "2024-13-01");
    const std::string refusal = "\"2024-13-01\" is not a date: type it as yyyy-mm-dd.";
    s = Until([&](const TScreen& s) { return s.Named("laValueRefused") && s.Named("laValueRefused")->Text == refusal; },
              "the refusal beside the box");
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(s.Item(s.Named("tvCriteria"), "day < 2024-13-01 (refused)"), nullptr)
        << "the tree shows the value refused, not a prefix taken before it";
    Fill(s.Named("edValue"), "2024-01-09");
    s = Until([](const TScreen& s) { return s.Named("laValueRefused") == nullptr; }, "the date taken");
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(s.Item(s.Named("tvCriteria"), "day < '2024-01-09'"), nullptr) << "the tree shows the SQL";

    // ---- An OR group: name LIKE row 1%, id >= 5.
    ClickOn(s.Named("bAddGroup"));
    Until([](const TScreen& s) { return s.Named("cbGroupKind") != nullptr; }, "the group");
    ChooseInCombo("cbGroupKind", 1, "OR (any of)");
    s = Look();
    ClickOn(s.Named("bAddCondition"));
    Until([](const TScreen& s) { return s.Named("cbField") != nullptr; }, "a condition in the group");
    ChooseInCombo("cbField", 1, "name");
    ChooseInCombo("cbOperator", 6, "LIKE");
    s = Look();
    Fill(s.Named("edValue"), "row 1%");
    ClickOn(s.Named("bAddCondition"));
    s = Until([](const TScreen& s) { return s.Named("cbField") && s.Named("cbField")->Text == "id"; },
              "another condition in the group");
    ChooseInCombo("cbOperator", 5, ">=");
    s = Look();
    Fill(s.Named("edValue"), "5");
    ASSERT_FALSE(HasFailure());
    const std::string filter = "day < '2024-01-09' AND (name LIKE N'row 1%' OR id >= 5)";
    const std::string kept = "select id from damage where day < '2024-01-09' and (name like 'row 1%' or id >= 5)";
    const std::string ids = SqliteIds(kept);
    ASSERT_EQ(ids, "[1, 5, 6, 7, 8]\n");

    // ---- Check Filter counts those rows.
    s = Look();
    ClickOn(s.Named("buCheck"));
    s = Until([](const TScreen& s) { return MessageBox(s, "The filter keeps") != nullptr; }, "the count");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(MessageBox(s, "The filter keeps")->Text, "The filter keeps 5 rows.");
    ClickOn(BoxButton(s, MessageBox(s, "The filter keeps"), "OK"));
    s = Until([](const TScreen& s) { return MessageBox(s, "The filter keeps") == nullptr; }, "the count closed");
    ASSERT_FALSE(HasFailure());
    const TWidget* builder = s.Window("Data Filter Builder");
    ASSERT_NE(builder, nullptr);
    ClickOn(s.Find([](const TWidget& w) { return w.Class == "QPushButton" && w.Text == "&OK"; }, builder));
    s = Until([&](const TScreen& s) { return s.Window("Data Filter Builder") == nullptr && filterCell(s); },
              "the filter on the fields page");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(filterCell(s)->Text, filter);

    // ---- The export writes exactly the rows the filter keeps.
    StartExportFromTheFieldsPage(s);
    ASSERT_FALSE(HasFailure());
    const std::string csv = dir_.file("export") + "/dbo.damage.csv";
    s = Until([&](const TScreen& s) {
        return s.Find([&](const TWidget& w) { return w.Text.find("File written: " + csv) != std::string::npos; });
    }, "the end naming the file written", 60);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(CsvIds(csv), ids);
}

// The union bar by mouse: the part copied, enclosed in brackets and
// removed again takes its brackets with it, and the text reads back into
// the design.
TEST_F(DesignerUnderX, TheUnionBarRemovesBracketsLeftEmpty) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    const TItem* damage = s.Item(Tree(s), "damage");
    ASSERT_NE(damage, nullptr);
    input_.DoubleClick(damage->Rect.X + 20, damage->Rect.CenterY());
    s = Until([&](const TScreen& s) { return Windows(s).size() == 1 && s.Named("UnionButton"); }, "the damage window");
    ASSERT_FALSE(HasFailure());
    auto buttons = UnionButtons;
    auto brackets = UnionBrackets;
    auto menu = [&](const TWidget* button, const std::string& entry) { ChooseFromUnionMenu(button, entry); };
    menu(buttons(s)[0], "Copy Union Sub-Query");
    s = Until([&](const TScreen& s) { return buttons(s).size() == 2; }, "two parts");
    ASSERT_FALSE(HasFailure());
    menu(buttons(s)[1], "Enclose In Brackets");
    s = Until([&](const TScreen& s) { return brackets(s) == 2; }, "the second part in brackets");
    ASSERT_FALSE(HasFailure());
    menu(buttons(s)[1], "Remove");
    s = Until([&](const TScreen& s) { return buttons(s).size() == 1 && brackets(s) == 0; },
              "one part, no brackets");
    ASSERT_FALSE(HasFailure());

    // The SQL view shows the one SELECT; the design view reads it back.
    ClickOn(s.Named("bbViewType"));
    auto memo = [](const TScreen& s) { return s.Named("seSQLEdit"); };
    s = Until([&](const TScreen& s) { return memo(s) && !memo(s)->Text.empty(); }, "the SQL view");
    ASSERT_FALSE(HasFailure());
    std::string sql = memo(s)->Text;
    std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(sql.find("union"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("("), std::string::npos) << sql;
    ClickOn(s.Named("bbViewType"));
    s = Until([&](const TScreen& s) { return Windows(s).size() == 1 && buttons(s).size() == 1; }, "the design again");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(MessageBox(s, ""), nullptr) << "no error box";
}

// A part of UNION ALLs in brackets moved left out of them by the union bar's
// menu: the UNION ALL before it stays, and the export holds every row of the
// three parts, those they share too.
TEST_F(DesignerUnderX, APartMovedOutOfItsBracketsKeepsItsUnionAll) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    const std::string sqlFile = dir_.file("unionall.sql");
    testsupport::WriteFile(sqlFile, "SELECT id FROM dbo.types UNION ALL (SELECT id FROM dbo.types WHERE id < 5) "
                                    "UNION ALL SELECT id FROM dbo.types WHERE id < 3");
    s = OpenQueryFile(s, sqlFile);
    ASSERT_FALSE(HasFailure());
    s = Until([](const TScreen& s) { return UnionButtons(s).size() == 3 && UnionBrackets(s) == 2; },
              "three parts, the second in brackets");
    ASSERT_FALSE(HasFailure());
    ChooseFromUnionMenu(UnionButtons(s)[1], "Move Left");
    s = Until([](const TScreen& s) { return UnionButtons(s).size() == 3 && UnionBrackets(s) == 0; },
              "three parts, no brackets");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(MessageBox(s, ""), nullptr) << "no error box";

    const std::string csv = ExportTheQuery(s);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(CsvRows(csv), SqliteRows("SELECT id FROM types UNION ALL SELECT id FROM types WHERE id < 5 "
                                       "UNION ALL SELECT id FROM types WHERE id < 3"));
}

// The data view under a server that closes the connection after 3,000 of
// 200,000 rows while Ctrl+End reads: after the error, the line under the
// grid says how many rows were read and that the connection was lost.
TEST_F(DesignerUnderX, ADataViewCutShortSaysSo) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    auto toolButton = [](const TScreen& s, const std::string& text) {
        return s.Find([&](const TWidget& w) { return w.Class == "QToolButton" && w.Text == text; });
    };
    auto memo = [](const TScreen& s) { return s.Named("seSQLEdit"); };
    ClickOn(s.Named("bbViewType"));
    s = Until([&](const TScreen& s) { return memo(s) != nullptr; }, "the SQL view");
    ASSERT_FALSE(HasFailure());
    Fill(memo(s), "select id, name from long_rows where id > 0");
    testsupport::WireServer().SetFault({tds::TFaultKind::CloseMidResult, "where id > 0", 3000});
    ClickOn(toolButton(s, "Execute"));
    s = Until([](const TScreen& s) {
        const TWidget* view = s.Named("grMainDBTableView");
        return view && s.ItemsOf(view).size() >= 10 && s.Named("laRows");
    }, "the data view's rows");
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(s.Named("laRows")->Text.find("rows read so far"), std::string::npos) << s.Named("laRows")->Text;
    const TItem* first = s.ItemsOf(s.Named("grMainDBTableView")).front();
    ClickOn(first);
    input_.Key(XK_End, false, true);
    s = Until([](const TScreen& s) { return MessageBox(s, "") != nullptr; }, "the error of the lost connection");
    ASSERT_FALSE(HasFailure());
    ClickOn(BoxButton(s, MessageBox(s, ""), "OK"));
    s = Until([](const TScreen& s) {
        return MessageBox(s, "") == nullptr && s.Named("laRows") &&
               s.Named("laRows")->Text.find("rows read; ") != std::string::npos;
    }, "the count of the rows read");
    ASSERT_FALSE(HasFailure());
    const std::string said = s.Named("laRows")->Text;
    EXPECT_NE(said.find(" rows read; the connection was lost"), std::string::npos) << said;
    std::string digits;
    for (const char c : said.substr(0, said.find(' ')))
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
    ASSERT_FALSE(digits.empty()) << said;
    EXPECT_GT(std::stoi(digits), 256) << said;
    EXPECT_LE(std::stoi(digits), 3000) << said;
}

// The server stops while the designer reads a table's columns and the offer
// to reconnect is declined: the table's window comes without them, with no
// second offer. Once the server is back, the same table added again in the
// same designer comes with its columns.
TEST_F(DesignerUnderX, ColumnsLostWithTheServerAreReadOnceItIsBack) {
    // A stand-in of this test's own, to stop and start again on its port.
    tds::TStandInConfig config = testsupport::WireConfig();
    auto server = std::make_unique<tds::TStandIn>(config);
    address_ = server->Address();
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    s = OpenDesigner(s);
    ASSERT_FALSE(HasFailure());
    const TItem* damage = s.Item(Tree(s), "damage");
    ASSERT_NE(damage, nullptr);
    const int x = damage->Rect.X + 20, y = damage->Rect.CenterY();
    auto no = [](const TScreen& s) {
        return s.Find([](const TWidget& w) { return w.Class == "QPushButton" && w.Text == "&No"; });
    };
    auto hasId = [](const TScreen& s, const TWidget* window) {
        return s.Item(s.Named("FieldsList", window), "id") != nullptr;
    };

    config.Port = server->Port();
    server.reset();
    input_.DoubleClick(x, y);
    s = Until([&](const TScreen& s) { return no(s) != nullptr; }, "the offer to reconnect");
    ASSERT_FALSE(HasFailure());
    ClickOn(no(s));
    s = Until([&](const TScreen& s) { return Windows(s).size() == 1 && !no(s); }, "the damage window");
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(hasId(s, Windows(s)[0]));

    server = std::make_unique<tds::TStandIn>(config);
    input_.DoubleClick(x, y);
    s = Until([&](const TScreen& s) {
        const std::vector<const TWidget*> all = Windows(s);
        return all.size() == 2 && (hasId(s, all[0]) || hasId(s, all[1]));
    }, "a second damage window with the table's columns");
    EXPECT_EQ(no(s), nullptr);
}

// The first export of the README, step by step as it reads there: every
// choice left as the wizard offers it on a fresh account (whose work folder
// the first start made), one table double-clicked, and the file the end
// names holds the table's rows; a second run fails for the file that is
// there.
TEST_F(DesignerUnderX, TheReadmesFirstExport) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    const TWidget* csv = s.Find([](const TWidget& w) {
        return w.Class == "QRadioButton" && w.Text == "CSV (Comma-separated values)";
    });
    ASSERT_NE(csv, nullptr);
    EXPECT_TRUE(csv->Checked());
    const std::string folder = dir_.file("home/Documents/Tarnwick");
    ASSERT_NE(s.Named("cbExportDir"), nullptr);
    EXPECT_EQ(s.Named("cbExportDir")->Text, folder);
    EXPECT_TRUE(fs::is_directory(folder));
    ClickOn(s.Named("bNext"));
    ExportTable("dbo.long_rows");
    ASSERT_FALSE(HasFailure());

    const std::string file = folder + "/dbo.long_rows.csv";
    s = Until([&](const TScreen& s) {
        return s.Find([&](const TWidget& w) { return w.Text.find("File written: " + file) != std::string::npos; });
    }, "the end naming the file written", 120);
    ASSERT_FALSE(HasFailure());
    // The header and every row of the table, as SQLite holds them.
    const std::string check =
        testsupport::RunPython("import csv, sqlite3, sys\n"
                               "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')))\n"
                               "held = sqlite3.connect(sys.argv[2]).execute('select id, name from long_rows')\n"
                               "print(rows[0], sorted((int(r[0]), r[1]) for r in rows[1:]) == sorted(held), len(rows) - 1)",
                               {file, testsupport::WireFixture().Database})
            .out;
    EXPECT_EQ(check, "['id', 'name', 'amount', 'day'] True 200000\n");

    // A second run, as the README says, fails the object: the file is not
    // replaced while "Delete files if exist" is off.
    auto button = [](const TScreen& s, const std::string& window, const std::string& text) {
        const TWidget* w = s.Window(window);
        return w ? s.Find([&](const TWidget& b) { return b.Class == "QPushButton" && b.Text == text; }, w) : nullptr;
    };
    auto dismiss = [&](const std::string& window, const std::string& text) {
        TScreen s = Until([&](const TScreen& s) { return button(s, window, text) != nullptr; }, window);
        ClickOn(button(s, window, text));
        Until([&](const TScreen& s) { return s.Window(window) == nullptr; }, window + " closed");
    };
    dismiss("Information", "&OK");
    dismiss("Save Current Project", "&Cancel");
    ASSERT_FALSE(HasFailure());
    s = Until([](const TScreen& s) { return s.Named("bNext") && s.Named("bNext")->Text == "&Start Export"; },
              "Start Export again");
    ASSERT_FALSE(HasFailure());
    ClickOn(s.Named("bNext"));
    const std::string refused = "Error: File '" + file + "' already exists!";
    s = Until([&](const TScreen& s) {
        return std::any_of(s.Items.begin(), s.Items.end(), [&](const TItem& i) { return i.Text == refused; });
    }, refused, 60);
    ASSERT_FALSE(HasFailure());
    dismiss("Information", "OK");
}

// Under a file-size limit (ulimit -f, a service's LimitFSIZE) the export
// that passes it fails with the system's reason and leaves no file; the
// program goes on.
// Started with a folder as its project file.
class StartedWithAFolder : public DesignerUnderX {
protected:
    StartedWithAFolder() {
        fs::create_directory(dir_.path() / "folder.xml");
        arguments_ = {dir_.file("folder.xml")};
    }
};

TEST_F(StartedWithAFolder, TheBoxNamesItAndTheWizardStaysUsable) {
    const std::string text = "\"" + dir_.file("folder.xml") + "\" is not a file.";
    TScreen s = Until([&](const TScreen& s) { return MessageBox(s, text) != nullptr; }, "a box: " + text);
    ASSERT_FALSE(HasFailure());
    ClickOn(BoxButton(s, MessageBox(s, text), "OK"));
    Until([&](const TScreen& s) { return !MessageBox(s, text) && s.Named("bNext") && s.Named("bNext")->Enabled(); },
          "the wizard without the box");
}

class DesignerUnderFileLimit : public DesignerUnderX {
protected:
    DesignerUnderFileLimit() { fileSizeLimit_ = 256 * 1024; }
};

TEST_F(DesignerUnderFileLimit, AFileTooLargeFailsTheObjectNotTheProgram) {
    TScreen s = Connect();
    ASSERT_FALSE(HasFailure());
    Fill(s.Named("cbExportDir"), dir_.file("export"));
    ClickOn(s.Named("bNext"));
    ExportTable("dbo.long_rows");
    ASSERT_FALSE(HasFailure());
    // The progress grid's row of the object.
    auto failed = [](const TScreen& s) {
        return std::any_of(s.Items.begin(), s.Items.end(), [](const TItem& i) {
            return i.Text.rfind("Error: ", 0) == 0 && i.Text.find("File too large") != std::string::npos;
        });
    };
    s = Until([&](const TScreen& s) { return !program_.Alive() || failed(s); }, "the object failed for the file's size", 120);
    ASSERT_TRUE(program_.Alive()) << program_.Ending();
    EXPECT_EQ(testsupport::ListFiles(dir_.file("export")), std::vector<std::string>{});
}

}  // namespace
