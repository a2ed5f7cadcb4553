// Renders the program's pages and dialogs with sample data to PNG files,
// for review: app_screenshots <output folder>. Run offscreen with a private
// home (scripts/screenshots.sh does both).

#include "app/MsConnectFm.h"
#include "app/MsExportAppConsts.h"
#include "app/MsExportWizardF.h"
#include "ui/BaseDM.h"
#include "ui/MruComboBox.h"
#include "ui/MsgDialogs.h"
#include "ui/RegistryFunx.h"
#include "ui/WaitThreadF.h"
#include "writers/Writers.h"
#include "app/ExportClassFactory.h"
#include "app/ExportDialogs.h"
#include "app/PreferencesDlg.h"
#include "app/ProjectDialogs.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/StringList.h"
#include "app/ExportProgress.h"
#include "app/QueryDialogs.h"
#include "app/SelectObjectsFm.h"
#include "app/cxDualList.h"
#include "ui/UiServices.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "app/WizardExportRun.h"
#include "app/AboutF.h"
#include "app/ExportOptionsFrames.h"
#include "app/ShortcutDialogs.h"
#include "app/FieldsFrame.h"
#include "support/SqliteCoreDatabase.h"

#include <QDeadlineTimer>
#include <QStackedWidget>
#include <QTimer>
#include <QStandardItem>
#include <QTemporaryDir>

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include "ScreenshotPicture.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both globals are the state the helpers below share. main sets the folder and creates it before
// the first picture is saved, so a new mode has to do the same before it calls Save.
QString gFolder;
// Counts what could not be pictured. A failure does not stop the run: the step adds one and the
// next picture is tried, and main turns a count above zero into exit code 1.
int gFailures = 0;

// Binds the folder and the failure counter, so a call names just the widget and the picture. The
// page of the real run goes through SavePixmap instead, since it is grabbed in the middle of the
// export.
void Save(QWidget& widget, const char* name) { SavePicture(widget, gFolder, name, gFailures); }

// Takes ownership: the form is deleted as soon as its picture is saved, so the caller must hand
// over a form made with new and must not touch the pointer afterwards.
template <class Form>
void SaveForm(Form* form, const char* name) {
    std::unique_ptr<Form> owned(form);
    Save(*owned, name);
}

// Our own dialogs are pictured instead of run: the picture is taken and
// the dialog answers OK.
class TPictureUi : public TQtUiServices {
public:
    // Set this before each call that opens a dialog, since a dialog opened without a new name gets
    // the previous one. Only the pointer is kept, so the text must outlive the call; the callers
    // here use string literals.
    const char* Name = "dialog";
    // Returns at once without running the dialog, so nothing waits for a user. Because the answer
    // is Accepted, the calling code carries on as if OK had been pressed on the values the dialog
    // opened with.
    int ExecDialog(QDialog& dialog) override {
        Save(dialog, Name);
        return QDialog::Accepted;
    }
};

// Every picture of the data module on one sheet: the object kinds, the
// menu pictures normal and disabled, the program's icon at its sizes and
// the scheduler's picture.
void SavePictureSheet() {
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    // The label gets the sheet as its parent, so it is deleted with the sheet when the function
    // returns and needs no owner of its own.
    auto picture = [&sheet](const QPixmap& pixmap) {
        auto* label = new QLabel(&sheet);
        label->setPixmap(pixmap);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    const TdmBase& dm = TdmBase::Get();
    // Counts only the object kinds that have a picture, so a kind without one leaves no gap. It
    // advances on the second addWidget alone, which puts the 16 and 32 pixel pictures of one kind
    // in the same column.
    int column = 0;
    for (int i = 0; i < oiImageCount; ++i)
        if (!dm.ObjectImage(i).isNull()) {
            grid->addWidget(picture(dm.ObjectImage(i).pixmap(16, 16)), 0, column);
            grid->addWidget(picture(dm.ObjectImage(i).pixmap(32, 32)), 1, column++);
        }
    // Here the column is the menu picture's own index: row 2 holds it normal, row 3 the same size
    // disabled, row 4 at 32 pixels.
    for (int i = 0; i < miImageCount; ++i) {
        const QIcon icon = dm.MenuImage(static_cast<TMenuImage>(i));
        grid->addWidget(picture(icon.pixmap(16, 16)), 2, i);
        grid->addWidget(picture(icon.pixmap(16, 16, QIcon::Disabled)), 3, i);
        grid->addWidget(picture(icon.pixmap(32, 32)), 4, i);
    }
    column = 0;
    for (int size : {16, 32, 48, 64, 128})
        grid->addWidget(picture(dm.AppIcon().pixmap(size, size)), 5, column++, 1, size / 32 + 1);
    grid->addWidget(picture(dm.SchedulerPicture()), 6, 0);
    Save(sheet, "04-pictures");
}

// The end-of-export box: a short text, and a BLOB export of 40,000 files,
// whose first files it names and the rest it counts; every line must show
// (at twice the scale too, --completion).
void SaveCompletionPictures(TPictureUi& pictures) {
    // The call needs variables for these two answers; nothing here reads them.
    bool files = false, folder = false;
    pictures.Name = "24-export-completed";
    ShowExportCompletedDialog("Data export process completed with error(s)!\r\n5 of 8 object(s) has been "
                              "exported successfully.\r\n3 object(s) has been failed.\r\nExport time: 2sec",
                              true, files, folder);
    std::string text = "Data export process completed successfully!\r\n1 of 1 object(s) has been exported "
                       "successfully.";
    // The number of lines follows the export's own limit, and the count after the loop is 40000
    // less that limit, so the two add up to 40,000 whatever the limit is. With a limit of 20, say,
    // the names run from photo100000.dat to photo100019.dat and 39980 are left to count.
    for (size_t i = 0; i < TWizardExportRun::kListedInTheBox; ++i)
        text += "\r\nFile written: /home/user/Documents/Tarnwick/export/dbo.photos/photo" +
                std::to_string(100000 + i) + ".dat";
    text += "\r\n" + MoreItemsText(40000 - TWizardExportRun::kListedInTheBox) + "\r\nExport time: 3s 250msec";
    pictures.Name = "24-export-completed-40000-files";
    ShowExportCompletedDialog(text, false, files, folder);
}

// The progress page of a real run (the README's picture): a SQLite database
// in the place of the server, exported to CSV by the wizard's own engine and
// workers, pictured while one object has ended and another is exporting;
// then the end-of-export box of that run.
void SaveRealRunPicture(TPictureUi& pictures) {
    // Holds the database and later the exported files, and removes them on return. It is declared
    // before the wizard so that it is destroyed after it, when the wizard no longer works in the
    // folder.
    QTemporaryDir tmp;
    const std::string database = (tmp.path() + "/Sales.db").toStdString();
    {
        // This connection only fills the file. It lives in a block of its own and is disconnected
        // at its end, before the wizard opens the same file through databases it makes for itself.
        testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
        db.SetName(database);
        if (!db.Connect()) {
            std::fprintf(stderr, "no SQLite ODBC driver: the progress of a run is not pictured\n");
            ++gFailures;
            return;
        }
        // Creates a table and fills it in one statement: the recursive query counts from 1 up to
        // count, so no row travels from here. Row 1 gets 'name 1' and the amount 1.5; row 1000
        // gets 0.5, as the remainder starts again at 0.
        auto rows = [&](const char* table, int count) {
            db.Connection().Execute(std::string("CREATE TABLE ") + table +
                                    " (id INTEGER PRIMARY KEY, name VARCHAR(40), day DATE, amount DECIMAL(12,2))");
            db.Connection().Execute(std::string("INSERT INTO ") + table +
                                    " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                    std::to_string(count) + ") SELECT i, 'name ' || i, '2024-02-29', i % 1000 + 0.5 "
                                    "FROM n");
        };
        // The sizes serve the picture taken below: the two small tables end quickly, while the two
        // large ones pass the 100,000 rows the timer asks for and stay under way long enough to be
        // caught.
        rows("customers", 1200);
        rows("regions", 12);
        rows("orders", 300000);
        rows("order_lines", 500000);
        db.Disconnect();
    }
    // The wizard gets a function that makes databases, not a database, so each call yields a
    // separate object. That is what puts SQLite in the place of the server.
    TfmMsExportWizard wizard([] { return std::make_unique<testsupport::TSqliteCoreDatabase>(TServerKind::SQLServer); });
    wizard.Initialize();
    wizard.GetOptions()->AskSaveProject = false;
    wizard.resize(774, 582);
    wizard.show();
    // Keeps events flowing until the condition holds or 60 seconds have passed. The condition is
    // asked once more at the end, so one that comes true just at the deadline still counts as met.
    auto wait = [](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    };
    wizard.GoNext();
    wizard.ConnectFrame()->ServerEdit()->setEditText("DB1\\SQLEXPRESS");
    wizard.ConnectFrame()->DatabaseEdit()->setEditText(QString::fromStdString(database));
    // Triggers the action as a click on the button would, so the wizard does its own connecting.
    // The page may change only later, through events, which is why the next step waits for the
    // export type page.
    wizard.NextAction()->trigger();
    if (!wait([&] { return wizard.ActivePageIndex() == TfmExportWizard::piExportType; })) {
        std::fprintf(stderr, "the run's wizard did not connect\n");
        ++gFailures;
        return;
    }
    // The export goes into the same temporary folder as the database, so nothing of the run is
    // left behind.
    wizard.Pages().SetExportFolder(tmp.path().toStdString());
    wizard.GoNext();
    wizard.Pages().ObjectsFrame()->Tables()->Move(true, true);
    // The number of steps depends on the wizard's order of pages: a page added or dropped between
    // the objects and the last page needs it changed, or the export below starts from the wrong
    // page.
    for (int page = 0; page < 3; ++page)
        wizard.GoNext();
    // Pictured once an object has ended while another is writing rows.
    bool taken = false;
    // The timer fires only while events are processed on this thread, which happens inside the
    // FinishAction call below. Its handler refers to local variables, so it must not outlive this
    // function; being local too, it does not.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const TProgressModel& model = *wizard.ExportRun().ProgressModel();
        // Worked out afresh from all rows at each tick, because the two conditions must hold at
        // the same moment and may be met by different rows. A row is well under way from a fifth
        // of its total: 60,000 of the 300,000 orders, or 100,000 of the 500,000 order lines.
        bool ended = false, writing = false;
        for (int row = 0; row < model.Rows(); ++row) {
            ended = ended || model.Row(row).StatusCode == esCompleted;
            // A large table well under way.
            writing = writing || (model.Row(row).StatusCode == esExporting && model.Row(row).Total >= 100000 &&
                                  model.Row(row).Exported * 5 >= model.Row(row).Total);
        }
        // The first tick that finds both conditions gets the picture; later ones return here, so
        // it is not overwritten by a later state.
        if (taken || !ended || !writing)
            return;
        taken = true;
        SavePixmap(wizard.grab(), gFolder, "30-progress-running", gFailures);
    });
    // Ten milliseconds is short against the export of the large tables, so a tick should fall
    // while one of them is being written.
    look.start(10);
    // Named before the export starts, since the box at its end opens inside the trigger call and
    // is pictured by ExecDialog there.
    pictures.Name = "32-export-completed-run";
    wizard.FinishAction()->trigger();
    look.stop();
    // Reached when no tick saw an ended object beside a large one under way, for instance on a
    // very fast machine. The missing picture is counted, so the program does not end as if all had
    // been made.
    if (!taken) {
        std::fprintf(stderr, "the run ended before it could be pictured\n");
        ++gFailures;
    }
    wizard.hide();
}

}  // namespace

// SqlEditScreenshots.cpp
void SaveSqlEditPictures(const QString& folder, int& failures);
// These functions live in other source files and cannot see the globals of this one's unnamed
// namespace, so the folder and the counter are passed to them.
void SaveDataViewPictures(const QString& folder, int& failures);
// QBDialogsScreenshots.cpp
void SaveQBDialogPictures(const QString& folder, int& failures);

// Returns 0 when all pictures were made, 1 when at least one failed, and 2 for wrong arguments.
// The full run builds up one wizard step by step, so the order of its blocks matters; the two
// short modes return before that wizard exists.
int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllWriters();
    QApplication app(argc, argv);
    // Has to follow the QApplication, whose constructor sets the C locale from the environment on
    // Unix and would undo an earlier setting.
    UseClassicCLocale();
    // [--dark] [--data-view <suffix> | --completion <suffix>] <output folder>
    std::vector<std::string> args(argv + 1, argv + argc);
    // Recognised only as the first argument and then removed, so the checks below see the same
    // shapes with and without it: "--dark --completion -x2 out" leaves three arguments.
    const bool dark = !args.empty() && args.front() == "--dark";
    if (dark)
        args.erase(args.begin());
    // Only the data view or the end-of-export boxes, their pictures named
    // with the suffix (the runs at another scale or in another language).
    const bool dataView = args.size() == 3 && args[0] == "--data-view";
    const bool completion = args.size() == 3 && args[0] == "--completion";
    if (args.size() != 1 && !dataView && !completion) {
        std::fprintf(stderr, "usage: app_screenshots [--dark] [--data-view <suffix> | --completion <suffix>] "
                             "<output folder>\n");
        return 2;
    }
    if (dark) {
        // A dark palette as desktops give it: light text on dark grey.
        QPalette p(QColor(60, 60, 60), QColor(53, 53, 53));  // button, window: the shades follow
        p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        p.setColor(QPalette::WindowText, QColor(232, 232, 232));
        p.setColor(QPalette::Base, QColor(35, 35, 35));
        p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
        p.setColor(QPalette::Text, QColor(232, 232, 232));
        p.setColor(QPalette::Button, QColor(60, 60, 60));
        p.setColor(QPalette::ButtonText, QColor(232, 232, 232));
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
        p.setColor(QPalette::ToolTipText, QColor(232, 232, 232));
        p.setColor(QPalette::Link, QColor(110, 170, 255));
        p.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
        // Setting a role without a group sets it for all groups, so the disabled colours must come
        // after the general ones or they would be overwritten.
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
        // Set before the first widget is created, so that every form pictured below starts out
        // with it.
        QApplication::setPalette(p);
        gPictureSuffix = "-dark";
    }
    if (dataView || completion) {
        // The given suffix goes before the one for dark: "--dark --completion -x2 out" ends the
        // names in "-x2-dark".
        gPictureSuffix = QString::fromLocal8Bit(args[1].c_str()) + gPictureSuffix;
        gFolder = QString::fromLocal8Bit(args[2].c_str());
        QDir().mkpath(gFolder);
        if (dataView) {
            SaveDataViewPictures(gFolder, gFailures);
        } else {
            TPictureUi pictures;
            SetUiServices(&pictures);
            SaveCompletionPictures(pictures);
            // The services hold a pointer to a local object, so it is taken back before that
            // object goes out of scope.
            SetUiServices(nullptr);
        }
        return gFailures ? 1 : 0;
    }
    gFolder = QString::fromLocal8Bit(args[0].c_str());
    QDir().mkpath(gFolder);

    // A history the way a user has it after a few connections.
    TStringList hosts;
    for (const char* h : {"DB1\\SQLEXPRESS", "reports.example.internal,1433", "(local)"})
        hosts.Add(h);
    // Written before the wizard below is created and initialised, so that the history is there
    // when it fills its host list. It replaces what the settings of the current user hold, hence
    // the private home.
    WriteRegistryStrings(&hosts, "", "\\Software\\Velmora\\Tarnwick\\SQLServerConnection\\Hosts", 10);

    // Lives to the end of main and is used again further down: for its page list, its options
    // pages and its progress page. What one block changes in it is still there in the next.
    TfmMsExportWizard wizard;
    wizard.Initialize();
    wizard.resize(774, 582);
    Save(wizard, "01-welcome");
    // The page as it opens with the last connection filled in.
    TMsDBConnectFrame* frame = wizard.ConnectFrame();
    frame->SetHost("DB1\\SQLEXPRESS");
    // A click rather than a set state, so that whatever the page does when a user picks this kind
    // of login is done here as well.
    frame->SqlAuthButton()->click();
    frame->LoginEdit()->setText("report_reader");
    frame->PasswordEdit()->setText("password");
    frame->DatabaseEdit()->setEditText("Sales");
    wizard.GoNext();
    // No event loop is running in main, so the state of the buttons is brought up to date by hand
    // before the picture.
    wizard.UpdateActions();
    Save(wizard, "02-source-database");

    SavePictureSheet();

    TfmWaitThread wait(nullptr);
    wait.WaitLabel()->setText("Connecting to the database...");
    Save(wait, "03-wait-form");

    // These forms are created but never run, so they need no services object and are handed
    // straight to SaveForm, which deletes them.
    SaveForm(CreateMessageDialog("Test connection succeeded!", TMsgDlgType::Information, mbOK), "10-information");
    SaveForm(CreateMessageDialog("Unable to locate 'mysqldump' file. Please check the path.", TMsgDlgType::Warning,
                                 mbOK),
             "11-warning");
    SaveForm(CreateMessageDialog(ConnectionFailedText(
                                     "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does "
                                     "not exist\r\n[FreeTDS][SQL Server]Unable to connect to data source",
                                     SqlServerFailureNotes("(local)", true)),
                                 TMsgDlgType::Error, mbOK),
             "12-error");
    SaveForm(CreateMessageDialog("Directory '/home/user/Documents/Tarnwick/export' does not exist. Do you want to "
                                 "create it now?",
                                 TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel),
             "13-confirmation");
    SaveForm(CreateMessageCheckDialog("Are you sure you wish to quit Tarnwick?", TMsgDlgType::Confirmation,
                                      mbYes | mbNo, false, "Quit without confirmation"),
             "14-quit-check");
    SaveForm(CreateInputQueryDialog("Create new database", "Database name", "Sales_2026"), "15-input-query");
    // Exit during a run: the question once the run has ended while it was up.
    {
        TMessageDlgForm* question = CreateMessageDialog(
            "Data export is in the process now. Do you wish to stop the process and exit?", TMsgDlgType::Confirmation,
            mbYes | mbNo);
        // The text is replaced after the form has been built for the longer question, as happens
        // when the run ends while the question is up; the picture shows how the form takes the
        // change.
        question->SetText("The data export has ended. Do you wish to exit?");
        SaveForm(question, "17-stop-question-ended");
    }

    TPictureUi pictures;
    // From here on, each dialog opened through the services is pictured under the current Name
    // instead of being shown. This lasts until the services are taken back just before main
    // returns.
    SetUiServices(&pictures);

    // The objects page: schemas of tables, some chosen, and the queries.
    {
        TSelectObjectsFrame objects;
        objects.resize(740, 380);
        TcxDualList& tables = *objects.Tables();
        tables.BeginUpdate();
        const QIcon folder = TdmBase::Get().ObjectImage(oiTablesFolder);
        const QIcon table = TdmBase::Get().ObjectImage(oiTable);
        // The group's number is kept because items are added to it and later moved by it.
        const int dbo = tables.AddGroup("dbo", folder);
        for (const char* t : {"dbo.customers", "dbo.order_lines", "dbo.orders", "dbo.type_zoo"})
            tables.AddItem(t, table, dbo, 0);
        const int sales = tables.AddGroup("sales", folder);
        for (const char* t : {"sales.Orders", "sales.Regions", "sales.Ünits"})
            tables.AddItem(t, table, sales, 0);
        tables.EndUpdate();
        // One table of each schema is moved, so that both lists show both groups.
        tables.MoveItemToRight("dbo.customers", dbo);
        tables.MoveItemToRight("sales.Orders", sales);
        tables.LeftList()->expandAll();
        tables.RightList()->expandAll();
        TStringList sql;
        sql.Add("select id, name from customers where id > :p");
        objects.AddQueryNode("Query 1", sql, {});
        objects.AddQueryNode("Big orders", sql, {});
        Save(objects, "20-objects-tables");
        objects.Pages()->setCurrentIndex(2);
        Save(objects, "21-objects-queries");
    }
    {
        pictures.Name = "22-query-text";
        std::string text = "select id, name, city\nfrom customers\nwhere id > :p";
        ShowPlainQueryDialog(nullptr, "Query 1", text);
    }
    {
        TExportObjectList list;
        TExportedObjectInfo& query = *list.Add();
        query.ObjType = eotQuery;
        query.TableName = "Query 1";
        for (auto [name, value] : {std::pair{"p", "2"}, std::pair{"city", "Null"}}) {
            TQueryParameter& p = *query.QueryParams().Add();
            p.Name = name;
            p.Value = value;
        }
        // The second query has no parameters, so the dialog is given both cases.
        TExportedObjectInfo& other = *list.Add();
        other.ObjType = eotQuery;
        other.TableName = "Big orders";
        pictures.Name = "23-query-parameters";
        ShowQueryParametersDialog(list);
    }
    SaveCompletionPictures(pictures);

    // Projects: the recent files with the summary of one, the go-to-page
    // dialog, the save dialog and the preferences.
    {
        QTemporaryDir projects;
        const std::string file = projects.filePath("Sales export.xml").toStdString();
        TProjectInfo project;
        project.DatabaseConnection().SetConnectionKind(3);
        project.DatabaseConnection().Host = "DB1\\SQLEXPRESS";
        project.DatabaseConnection().Login = "report_reader";
        project.DatabaseConnection().DBName = "Sales";
        project.SetExportTypeCode(TExportTypeCode::XLSX);
        project.ExportDir = "/home/user/Documents/Tarnwick/export";
        for (const char* name : {"dbo.customers", "dbo.orders", "Query 1"}) {
            TExportedObjectInfo& o = *project.ExportTables().Add();
            o.TableName = name;
            o.FileName = std::string(name) + ".xlsx";
        }
        project.PerformanceOptions().UseMultipleThreads = true;
        project.PerformanceOptions().ThreadCount = 4;
        // The project is saved to a real file so that the list of recent projects has one it can
        // read. The second path in that list is only a name; nothing here creates it.
        project.SaveToFile(file);
        TExportClassFactory factory;
        TfmSelectProject recent(factory);
        TStringList files;
        files.Add(file);
        files.Add("/home/user/Documents/Tarnwick/Projects/Project2.xml");
        recent.Fill(files);
        recent.List()->setCurrentItem(recent.List()->topLevelItem(1));
        Save(recent, "25-recent-projects");
        std::vector<std::string> pages;
        for (const auto& entry : wizard.GetPageList())
            pages.push_back(entry.Text);
        int page = -1;
        bool dontShowAgain = false;
        pictures.Name = "26-goto-page";
        ShowGotoWizardPageDialog("Sales export.xml", pages, page, dontShowAgain);
        TBaseOptions options("");
        std::string name = "/home/user/Documents/Tarnwick/Projects/Project3.xml";
        pictures.Name = "27-save-project";
        // The callback reports success without writing anything, so the dialog can end with OK and
        // no project file appears under that path.
        TfmSaveProjectDialog::Execute(name, options, [](const std::string&) { return true; });
        pictures.Name = "28-preferences";
        ShowOptionsDialog(options);
        pictures.Name = "29-create-shortcut";
        TfmCreateDesktopShortcut::Execute("", name, "/home/user/Documents/Tarnwick/Logs/log.txt");
        pictures.Name = "16-about";
        ShowAboutBox();
    }

    // The fields page on a small SQLite database: one object, its layout
    // rows, and two objects at once.
    {
        QTemporaryDir tmp;
        testsupport::TSqliteCoreDatabase db;
        db.SetName((tmp.path() + "/shots.db").toStdString());
        if (db.Connect()) {
            db.Connection().Execute("CREATE TABLE customers (id INTEGER, name VARCHAR(40), city TEXT, "
                                    "created DATE, credit DECIMAL(12,2))");
            db.Connection().Execute("CREATE TABLE orders (id INTEGER, customer_id INTEGER, ordered DATETIME)");
            // The names are read after both tables have been created, since the loop below builds
            // the object list from them.
            db.Tables().RefreshNames();
            TExportObjectList list;
            for (int i = 0; i < db.Tables().Count(); ++i) {
                TExportedObjectInfo& o = *list.Add();
                o.TableName = db.Tables().GetItem(i)->Name;
                o.Data = db.Tables().GetItem(i)->ObjectId;
                o.FileName = o.TableName + ".txt";
            }
            TExportedFieldsFrame fields;
            fields.resize(740, 420);
            // Database, export type and folder are all set before the objects are loaded, so the
            // frame has them when it builds its rows.
            fields.SetDatabase(&db);
            fields.SetExportType(TExportTypeCode::Text);
            fields.SetExportFolder("/home/user/Documents/Tarnwick/export");
            fields.LoadObjects(list);
            Save(fields, "40-fields-one-object");
            fields.ValueItem(TExportedFieldsFrame::riAllowWidths)->setCheckState(Qt::Checked);
            Save(fields, "41-fields-layout-rows");
            // The names must match the tables created above, as the object list was built from
            // them.
            fields.SelectObjects({"customers", "orders"});
            Save(fields, "42-fields-several-objects");
            db.Disconnect();
        } else {
            std::fprintf(stderr, "no SQLite ODBC driver: the fields page is not pictured\n");
            ++gFailures;
        }
    }

    // Every tab of the options page and every page of the output formats.
    {
        wizard.SetActivePage(TfmExportWizard::piOptions);
        const char* tabs[] = {"50-options-output-format", "51-options-data-formats", "52-options-performance",
                              "53-options-result-files"};
        // The limit must match both the number of tabs and the names in the array; a new tab needs
        // a name there and a higher limit.
        for (int tab = 0; tab < 4; ++tab) {
            wizard.Pages().OptionsTabs()->setCurrentIndex(tab);
            Save(wizard, tabs[tab]);
        }
        wizard.Pages().OptionsTabs()->setCurrentIndex(0);
        QStackedWidget* pages = wizard.Pages().TypeOptionsFrame()->Pages();
        // Must follow the order of the stacked pages: the type comes from this array and the file
        // name from the page at the same index. It needs an entry for each page too, as the loop
        // runs to the count of pages and not of types.
        const TExportTypeCode types[] = {TExportTypeCode::CSV,       TExportTypeCode::Text,
                                         TExportTypeCode::XML,       TExportTypeCode::XLS,
                                         TExportTypeCode::DBF,       TExportTypeCode::MDB,
                                         TExportTypeCode::BlobFiles, TExportTypeCode::RTF,
                                         TExportTypeCode::HTML,      TExportTypeCode::MySQLDump,
                                         TExportTypeCode::OracleExport, TExportTypeCode::DOCX};
        for (int page = 0; page < pages->count(); ++page) {
            wizard.Pages().TypeOptionsFrame()->SetExportType(types[page]);
            // Two digits for the page keep the files in page order when sorted by name: page 0
            // gives "600-options-..." and page 11 "611-options-...".
            const std::string name = "6" + std::to_string(page / 10) + std::to_string(page % 10) + "-options-" +
                                     pages->widget(page)->objectName().toStdString();
            Save(wizard, name.c_str());
        }
    }

    SaveRealRunPicture(pictures);

    // The progress page after a run, with every state of a row.
    {
        // The wizard's own list, not a copy. The position of an object in it is the row number
        // that the Apply calls below use, so "dbo.customers" is row 0 and "Query 1" row 5.
        TExportObjectList& list = wizard.ObjectList();
        for (const char* name : {"dbo.customers", "dbo.orders", "dbo.order_lines", "sales.Orders", "dbo.gone",
                                 "Query 1"}) {
            TExportedObjectInfo& o = *list.Add();
            o.TableName = name;
            o.FileName = std::string(name) + ".csv";
        }
        wizard.SetActivePage(TfmExportWizard::piFinish);
        // Called after the list is filled, so that the progress page has a row for each of the six
        // objects before events are applied to them.
        wizard.ExportRun().PrepareProgressPage();
        TProgressModel& model = *wizard.ExportRun().ProgressModel();
        const std::string dir = "/home/user/Documents/Tarnwick/export/";
        auto file = [&](int i, const char* name) {
            const std::string path = dir + name;
            model.Apply(i, esFileCreated, 0, &path, 0);
        };
        // The events of a run are played by hand, with fixed counts and times, so the page looks
        // the same on each run. The events of rows 0 and 1 are interleaved, as two workers would
        // send them.
        model.Apply(0, esStarted, 0, nullptr, 0);
        model.Apply(0, esRowCount, 1200, nullptr, 0);
        model.Apply(0, esExporting, 0, nullptr, 0);
        model.Apply(0, esRowsWritten, 450, nullptr, 1500);
        model.Apply(1, esStarted, 0, nullptr, 0);
        // The row count of -1 stands for a total that is not known beforehand; this object still
        // ends with the number of rows written.
        model.Apply(1, esRowCount, -1, nullptr, 0);
        model.Apply(1, esOpening, 0, nullptr, 2000);
        model.Apply(0, esRowsWritten, 1200, nullptr, 3000);
        file(0, "dbo.customers.csv");
        model.Apply(0, esCompleted, 1200, nullptr, 3100);
        model.Apply(1, esExporting, 0, nullptr, 3200);
        // Split a thousand rows a file: the cell shows its latest part and
        // how many there are.
        for (int part = 0; part < 20; ++part)
            file(1, ("dbo.orders" + std::to_string(part) + ".csv").c_str());
        // The 20 files above at a thousand rows each make these 20,000 rows.
        model.Apply(1, esCompleted, 20000, nullptr, 5200);
        model.Apply(2, esStarted, 0, nullptr, 5200);
        // An object without rows: it completes with a count of 0, and no file is reported for it.
        model.Apply(2, esRowCount, 0, nullptr, 5200);
        model.Apply(2, esCompleted, 0, nullptr, 5300);
        const std::string error = "[SQLite]no such table: Orders (1)";
        model.Apply(3, esStarted, 0, nullptr, 5300);
        model.Apply(3, esFailed, 0, &error, 5400);
        const std::string gone = "Table 'dbo.gone' was not found on the server";
        model.Apply(4, esStarted, 0, nullptr, 5400);
        model.Apply(4, esFailed, 0, &gone, 5500);
        model.Apply(5, esStarted, 0, nullptr, 5500);
        model.Apply(5, esRowCount, 3, nullptr, 5500);
        file(5, "Query 1.csv");
        model.Apply(5, esCompleted, 3, nullptr, 5600);
        // The run's totals are counted apart from the model's rows, so this list must repeat how
        // rows 0 to 5 ended: four completed, and rows 3 and 4 failed.
        for (int state : {esCompleted, esCompleted, esCompleted, esFailed, esFailed, esCompleted})
            wizard.ExportRun().CountEndedObject(state);
        Save(wizard, "31-progress-done");
    }
    SaveSqlEditPictures(gFolder, gFailures);
    SaveDataViewPictures(gFolder, gFailures);
    SaveQBDialogPictures(gFolder, gFailures);
    // Taken back while the object still exists; it is destroyed when main returns.
    SetUiServices(nullptr);
    return gFailures ? 1 : 0;
}
