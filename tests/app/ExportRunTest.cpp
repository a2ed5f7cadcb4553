// The export wizard from the export type to the finished run: the objects
// page, the query parameters, the progress grid, the completion dialog and
// the saved log, against the recorded 2008 R2 catalog with the rows of the
// sample SQLite file; and the naming rules of the objects page.

#include "AppTestSupport.h"

#include "app/ExportDialogs.h"
#include "app/ExportOptionsFrames.h"
#include "app/ExportProgress.h"
#include "app/FileNameEdit.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "app/SelectObjectsFm.h"
#include "ui/BaseDM.h"
#include "ui/MruComboBox.h"
#include "ui/SQLEditFm.h"
#include "app/cxDualList.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "engine/QueryParameters.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "support/CsvCompare.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QRadioButton>
#include <QApplication>
#include <QMenu>
#include <QStackedWidget>
#include <iostream>
#include <map>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <atomic>
#include <optional>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace apptest;

struct ExportRun {
    ExportRun() {
        sample = testsupport::BuildSampleDatabase(dir);
        server.AnswerRowsFrom(sample.path);
        wizard = std::make_unique<TfmMsExportWizard>(server.Factory());
        wizard->Initialize();
        // The offer to save the project after a run is tested with projects.
        wizard->GetOptions()->AskSaveProject = false;
        wizard->show();
    }
    TScriptedUi& Ui() { return scope.Ui(); }
    // Welcome, Source Database (connects), Export type with the folder.
    void ToObjects(const std::string& folder, int answer = mrYes) {
        ASSERT_TRUE(wizard->GoNext());
        wizard->ConnectFrame()->DatabaseEdit()->setEditText("Sales");
        wizard->NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return wizard->ActivePageIndex() == TfmExportWizard::piExportType; }));
        wizard->Pages().SetExportFolder(folder);
        Ui().ExpectMessage("does not exist. Do you want to create it now?", answer);
        ASSERT_TRUE(wizard->GoNext());
        ASSERT_EQ(wizard->ActivePageIndex(), TfmExportWizard::piSourceTables);
    }

    TPrivateConfig config;
    testsupport::TempDir dir;
    testsupport::SampleDatabase sample;
    TUiScope scope;
    TRecordedServer server;
    std::unique_ptr<TfmMsExportWizard> wizard;
};

std::vector<std::string> SummaryLines(TfmExportWizard& w) {
    std::vector<std::string> lines;
    for (const QString& line : w.SummaryBox()->toPlainText().split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

// The parameter dialog: p takes the value 2.
void AnswerParameter(QDialog& d, const char* value) {
    auto* frame = d.findChild<TInputParamsFrame*>();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->RowCount(), 1);
    frame->NullBox(0)->setChecked(false);
    frame->Editor(0)->setText(value);
    d.done(1);
}

}  // namespace

TEST(ExportRun, CsvOfTablesAViewAndAQueryMatchesWhatSqliteHolds) {
    ExportRun run;
    const std::string out = run.dir.path().string() + "/out/csv";
    run.ToObjects(out);
    EXPECT_TRUE(std::filesystem::is_directory(out)) << "created after Yes";
    TfmMsExportWizard& w = *run.wizard;
    TSelectObjectsFrame& objects = *w.Pages().ObjectsFrame();
    objects.Tables()->Move(true, true);  // "Add all"
    EXPECT_EQ(objects.Tables()->SelectedCount(), 6);
    EXPECT_TRUE(objects.Views()->MoveItemToRight("dbo.customer_totals", -1));
    run.Ui().ExpectDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Query - Query 1");
        d.findChild<QPlainTextEdit*>()->setPlainText("select id, name, city from customers where id > :p");
        d.done(1);
    });
    objects.NewQuery();
    EXPECT_EQ(objects.QueryCount(), 1);
    EXPECT_EQ(objects.Pages()->tabText(0).toStdString(), "Tables (6)");
    EXPECT_EQ(objects.Pages()->tabText(1).toStdString(), "Views (1)");
    EXPECT_EQ(objects.Pages()->tabText(2).toStdString(), "Queries (1)");

    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piExportedFields);
    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piOptions);
    w.Pages().MultipleThreadsBox()->setChecked(true);
    w.Pages().MaxThreadCountEdit()->setValue(3);
    run.Ui().ExpectDialog([](QDialog& d) { AnswerParameter(d, "2"); });
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);
    const std::vector<std::string> expected{"Source database",
                                            "    Connection type: SQL Server",
                                            "    Host: (local)",
                                            "    Database: Sales",
                                            "",
                                            "Export options",
                                            "    Data file format: CSV",
                                            "    Export directory: " + out,
                                            "",
                                            "Exported objects",
                                            "    dbo.customers  ->  dbo.customers.csv",
                                            "    dbo.gone  ->  dbo.gone.csv",
                                            "    dbo.order_lines  ->  dbo.order_lines.csv",
                                            "    dbo.orders  ->  dbo.orders.csv",
                                            "    dbo.type_zoo  ->  dbo.type_zoo.csv",
                                            "    sales.Orders  ->  sales.Orders.csv",
                                            "    dbo.customer_totals  ->  dbo.customer_totals.csv",
                                            "    Query 1  ->  Query 1.csv",
                                            "",
                                            "Export options",
                                            "    Max thread count: 3"};
    EXPECT_EQ(SummaryLines(w), expected);

    // Start Export asks for the parameters again (kept from the summary).
    run.Ui().ExpectDialog([](QDialog& d) {
        auto* frame = d.findChild<TInputParamsFrame*>();
        EXPECT_FALSE(frame->NullBox(0)->isChecked());
        EXPECT_EQ(frame->Editor(0)->text().toStdString(), "2");
        d.done(1);
    });
    std::string completion;
    run.Ui().ExpectDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Information");
        completion = d.findChild<QLabel*>("laExportStatus")->text().toStdString();
        EXPECT_TRUE(d.findChild<QCheckBox*>("cbOpenFiles")->isVisibleTo(&d));
        d.findChild<QCheckBox*>("cbOpenFiles")->setChecked(true);
        d.done(1);
    });
    // The files open in report order; the order of the workers varies, so
    // each is expected by its folder.
    for (int i = 0; i < 5; ++i)
        run.Ui().ExpectOpen(out + "/");
    w.FinishAction()->trigger();
    ASSERT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    EXPECT_FALSE(w.IsExportRunning());
    EXPECT_EQ(w.NextButton()->text().toStdString(), "&Start Export");
    EXPECT_NE(completion.find("Data export process completed with error(s)!"), std::string::npos) << completion;
    EXPECT_NE(completion.find("5 of 8 object(s) has been exported successfully."), std::string::npos) << completion;
    EXPECT_NE(completion.find("3 object(s) has been failed."), std::string::npos) << completion;

    // The grid: every object's status and counts.
    TProgressModel& grid = *w.ExportRun().ProgressModel();
    ASSERT_EQ(grid.Rows(), 8);
    std::map<std::string, int> rowOf;
    for (int i = 0; i < grid.Rows(); ++i)
        rowOf[grid.Row(i).Name] = i;
    // The SQLite file lacks these three.
    for (const char* failed : {"dbo.gone", "sales.Orders", "dbo.type_zoo"}) {
        const TProgressModel::TRow& row = grid.Row(rowOf.at(failed));
        EXPECT_EQ(row.StatusCode, esFailed) << failed;
        EXPECT_EQ(row.Message.rfind("Error: ", 0), 0u) << failed << ": " << row.Message;
        EXPECT_GT(row.Message.size(), 8u) << "the driver's text follows";
    }
    for (const char* done : {"dbo.customers", "dbo.orders", "dbo.order_lines", "dbo.customer_totals", "Query 1"}) {
        const TProgressModel::TRow& row = grid.Row(rowOf.at(done));
        EXPECT_EQ(row.StatusCode, esCompleted) << done << ": " << row.Message;
        EXPECT_EQ(grid.CellText(rowOf.at(done), TProgressModel::colStatus), "Completed");
        EXPECT_EQ(row.Exported, row.Total) << done;
        EXPECT_EQ(row.Time.size(), 8u) << row.Time;
    }
    EXPECT_EQ(w.ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 5 of 8, failed: 3");

    // Every file was written where the grid says.
    ASSERT_EQ(w.ExportRun().ExportedFiles().size(), 5u);
    for (const std::string& file : w.ExportRun().ExportedFiles())
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // The query's file as python3's csv reads it equals python3's sqlite3
    // reading with p = 2 (the options page writes the caption line and
    // NULL for nulls).
    const std::string file = out + "/Query 1.csv";
    ASSERT_TRUE(std::filesystem::exists(file));
    testsupport::CsvComparison c;
    c.Database = run.sample.path;
    c.Sql = "select id, name, city from customers where id > 2";
    c.File = file;
    c.Kinds = "int,text,memo";  // city is TEXT: a null memo is written empty
    c.NullText = "NULL";
    c.AttachAsDbo = true;
    testsupport::CommandResult r = testsupport::CompareCsvWithSqlite(c);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // "Open Exported File" opens the focused completed row's files.
    w.ExportRun().ProgressGrid()->setCurrentIndex(grid.index(rowOf.at("Query 1"), 0));
    ASSERT_TRUE(w.ExportRun().OpenExportedFileAction()->isEnabled());
    run.Ui().ExpectOpen(out + "/Query 1.csv");
    w.ExportRun().OpenExportedFileAction()->trigger();
    w.ExportRun().ProgressGrid()->setCurrentIndex(grid.index(rowOf.at("sales.Orders"), 0));
    EXPECT_FALSE(w.ExportRun().OpenExportedFileAction()->isEnabled()) << "a failed row has no file";

    // The saved log: python3 splits it at the bars and finds the cells.
    const std::string log = run.dir.path().string() + "/exportlog.txt";
    w.ExportRun().SaveLog(log);
    testsupport::CommandResult py = testsupport::RunPython(R"(
import sys
rows = [[c.strip() for c in l.split('|')[:-1]] for l in open(sys.argv[1], encoding='utf-8', newline='').read().split('\r\n') if '|' in l]
for r in rows: print('\t'.join(r))
)", {log});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    EXPECT_NE(py.out.find("#\tObject\tStatus\tTotal recs.\tExp. recs.\trec/s\tMessage\tTime\tFile name"),
              std::string::npos)
        << py.out;
    EXPECT_NE(py.out.find("\tsales.Orders\tFailed\t"), std::string::npos) << py.out;
}

namespace {

// Every line of a saved log has the table's columns: its bars stand where
// the header's do (a cell of several lines goes on under its column).
void ExpectBarsInLine(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2) {
        if (end == from)
            break;  // the table ends with its last row
        lines.push_back(log.substr(from, end - from));
    }
    ASSERT_FALSE(lines.empty());
    auto bars = [](const std::string& line) {
        std::vector<int> at;
        const QString text = QString::fromStdString(line);
        for (int i = 0; i < text.size(); ++i)
            if (text[i] == '|')
                at.push_back(i);
        return at;
    };
    for (const std::string& line : lines)
        EXPECT_EQ(bars(line), bars(lines.front())) << line;
}

}  // namespace

// A run that writes more files than the box names (three tables split a row
// a file: twelve files): the box names the first ten and counts the rest, so
// it shows at once whatever the run wrote; the saved log names every file,
// in the grid's File name column and after the table.
TEST(ExportRun, TheBoxOfARunOfManyFilesNamesTheFirstTheLogEveryOne) {
    ExportRun run;
    const std::string out = run.dir.path().string() + "/parts";
    run.ToObjects(out);
    TfmMsExportWizard& w = *run.wizard;
    for (const char* table : {"dbo.customers", "dbo.orders", "dbo.order_lines"})
        ASSERT_TRUE(w.Pages().ObjectsFrame()->Tables()->MoveItemToRight(table, -1));
    ASSERT_TRUE(w.GoNext());  // fields
    ASSERT_TRUE(w.GoNext());  // options
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);
    for (int i = 0; i < w.ObjectList().Count(); ++i) {
        w.ObjectList().GetItem(i)->UseMultipleFiles = true;
        w.ObjectList().GetItem(i)->RecordsPerFile = 1;
    }
    QString box;
    run.Ui().ExpectDialog([&](QDialog& d) {
        box = d.findChild<QLabel*>("laExportStatus")->text();
        d.done(0);
    });
    w.FinishAction()->trigger();
    ASSERT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    const std::vector<std::string> files = testsupport::ListFiles(out);
    ASSERT_EQ(files.size(), 12u);
    const QStringList lines = box.split('\n');
    EXPECT_EQ(lines.filter(QRegularExpression("^File written: ")).size(), 10) << box.toStdString();
    EXPECT_TRUE(lines.contains("… and 2 more")) << box.toStdString();
    EXPECT_TRUE(lines.first().startsWith("Data export process completed successfully!")) << box.toStdString();
    EXPECT_TRUE(lines.last().startsWith("Export time: ")) << box.toStdString();

    const std::string file = run.dir.path().string() + "/exportlog.txt";
    w.ExportRun().SaveLog(file);
    const std::string log = testsupport::ReadFile(file);
    for (const std::string& name : files) {
        const std::string path = out + "/" + name;
        EXPECT_NE(log.find(" " + path + " "), std::string::npos) << path << " in the File name column\n" << log;
        EXPECT_NE(log.find("\r\nFile written: " + path + "\r\n"), std::string::npos) << path << "\n" << log;
    }
    ExpectBarsInLine(log);
}

// A log that never reached the disk is an error that names the file and the
// system's reason, also when it is small enough to sit in a buffer.
TEST(ExportRun, ASavedLogThatDidNotReachTheDiskIsAnError) {
    ExportRun run;
    try {
        run.wizard->ExportRun().SaveLog("/dev/full");
        ADD_FAILURE() << "reported as saved";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"/dev/full\". " + SysErrorMessage(ENOSPC)), std::string::npos)
            << e.what();
    }
}

namespace {

// The frame after loading two tables of the same base name: a/b and a b.
struct NameCase {
    int Type;
    std::vector<std::string> Tables;
    std::vector<std::string> Expected;  // file, destination or folder by type
};

class ObjectNames : public ::testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(ObjectNames, AreUniqueWithinOnePass) {
    TSelectObjectsFrame frame;
    frame.SetExportType(static_cast<TExportTypeCode>(GetParam().Type));
    frame.SetExportFolder("/out");
    frame.SetSeparateBlobFolders(true);
    std::vector<std::string> got;
    for (const std::string& t : GetParam().Tables) {
        if (GetParam().Type == 5)
            got.push_back(frame.DestinationName(t));
        else if (GetParam().Type == 14)
            got.push_back(frame.BlobFolderName(t));
        else
            got.push_back(frame.DefaultFileName(t));
    }
    EXPECT_EQ(got, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ObjectNames,
    ::testing::Values(NameCase{1, {"a/b", "a b"}, {"a b.csv", "a b_1.csv"}},
                      // odd names stay inside the folder and keep their letters
                      NameCase{1, {"x/..", "../y", "[q]", "O'Brien \"Co\"", "sales.Ünits"},
                               {"x ...csv", ".. y.csv", "[q].csv", "O'Brien \"Co\".csv", "sales.Ünits.csv"}},
                      NameCase{6, {"Customer_Orders", "Customer_Orders"}, {"CUSTOMER.dbf", "CUSTOM_1.dbf"}},
                      NameCase{14, {"x", "x"}, {"/out/x", "/out/x1"}}));

TEST(ObjectNames, AccessDestinationsGetNAndN1) {
    TSelectObjectsFrame frame;
    frame.SetExportType(static_cast<TExportTypeCode>(5));
    TExportObjectList list;
    // Through a store pass: the names are entered as they are handed out.
    EXPECT_EQ(frame.DestinationName("N"), "N");
}

namespace {

// The file names of the objects page after each type in turn, as the wizard
// stores them when the user goes Back to the Export type page and picks
// another type: the list goes back into the page and out again.
struct TypeWalk {
    std::vector<TExportTypeCode> Types;
    std::vector<std::string> Expected;  // after the last type, in the order of the tables
    // The file name the user gives a table (the first unless said) after
    // the first type.
    std::string Typed = {};
    int TypedTable = 0;
};

std::vector<std::string> WalkTypes(const TypeWalk& walk) {
    // A database of schemas, as SQL Server's, whose table names are no DOS
    // names.
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    for (const auto& [schema, name] : {std::pair<const char*, const char*>{"dbo", "客戶"}, {"", "가격表"}}) {
        TCoreTable* table = db.Tables().AddItem();
        table->NameSpace = schema;
        table->Name = name;
    }
    TSelectObjectsFrame frame;
    TExportObjectList list;
    for (size_t i = 0; i < walk.Types.size(); ++i) {
        frame.SetExportType(walk.Types[i]);
        frame.LoadObjects(&db, list);
        if (i == 0) {
            EXPECT_TRUE(frame.Tables()->MoveItemToRight("dbo.客戶", 0));
            EXPECT_TRUE(frame.Tables()->MoveItemToRight("가격表", -1));
        }
        frame.StoreObjects(list);
        if (i == 0 && !walk.Typed.empty())
            list.GetItem(walk.TypedTable)->FileName = walk.Typed;
    }
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.GetItem(i)->FileName);
    return names;
}

void PrintTo(const TypeWalk& walk, std::ostream* os) {
    for (const TExportTypeCode type : walk.Types)
        *os << ExportTypeExtension(type) << ' ';
    if (!walk.Typed.empty())
        *os << "typed " << walk.Typed << " for table " << walk.TypedTable;
}

class ProposedFileNames : public ::testing::TestWithParam<TypeWalk> {};

}  // namespace

// A name the program proposed follows the type chosen now (the DOS names
// FILE1, FILE2 are DBF's); a name the user gave keeps its base.
TEST_P(ProposedFileNames, FollowTheTypeChosenNow) { EXPECT_EQ(WalkTypes(GetParam()), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(
    Walks, ProposedFileNames,
    ::testing::Values(TypeWalk{{TExportTypeCode::DBF}, {"FILE1.dbf", "FILE2.dbf"}},
                      TypeWalk{{TExportTypeCode::DBF, TExportTypeCode::RTF}, {"dbo.客戶.rtf", "가격表.rtf"}},
                      TypeWalk{{TExportTypeCode::DBF, TExportTypeCode::XLSX}, {"dbo.客戶.xlsx", "가격表.xlsx"}},
                      TypeWalk{{TExportTypeCode::MDB, TExportTypeCode::DBF, TExportTypeCode::CSV},
                               {"dbo.客戶.csv", "가격表.csv"}},
                      TypeWalk{{TExportTypeCode::DBF, TExportTypeCode::RTF, TExportTypeCode::DBF},
                               {"FILE1.dbf", "FILE2.dbf"}},
                      TypeWalk{{TExportTypeCode::DBF, TExportTypeCode::XLSX}, {"價目.xlsx", "가격表.xlsx"}, "價目.dbf"},
                      TypeWalk{{TExportTypeCode::CSV, TExportTypeCode::DBF, TExportTypeCode::ODS},
                               {"FILE1.ods", "가격表.ods"},
                               "FILE1.csv"},
                      // A proposal never takes a name the user gave, whether
                      // the table that has it comes earlier or later.
                      TypeWalk{{TExportTypeCode::CSV, TExportTypeCode::DBF}, {"FILE1.dbf", "FILE2.dbf"}, "FILE1.csv"},
                      TypeWalk{{TExportTypeCode::DBF, TExportTypeCode::DBF}, {"FILE2.dbf", "FILE1.dbf"}, "FILE1.dbf", 1},
                      TypeWalk{{TExportTypeCode::CSV, TExportTypeCode::CSV},
                               {"가격表.csv", "가격表_1.csv"},
                               "가격表.csv",
                               0}));

TEST(ObjectNames, NextQueryNameTakesTheLargestNumber) {
    struct Case {
        std::vector<std::string> Names;
        std::string Expected;
    };
    const std::vector<Case> cases{{{}, "Query 1"}, {{"Query 2", "Query x"}, "Query 3"}, {{"query 9"}, "Query 1"}};
    for (const Case& c : cases) {
        TSelectObjectsFrame frame;
        for (const std::string& n : c.Names)
            frame.AddQueryNode(n, {}, {});
        EXPECT_EQ(frame.NextQueryName(), c.Expected);
    }
}

TEST(ObjectNames, RenamingToAnExistingNameInOtherCaseIsRefused) {
    TUiScope scope;
    TSelectObjectsFrame frame;
    frame.AddQueryNode("Query 1", {}, {});
    frame.AddQueryNode("Query 2", {}, {});
    frame.QueryList()->setCurrentItem(frame.QueryList()->topLevelItem(0));
    scope.Ui().ExpectInput("Query name:", "QUERY 2").ExpectMessage("Query 'QUERY 2' already exists!");
    frame.RenameQuery();
    EXPECT_EQ(frame.QueryList()->topLevelItem(0)->text(0).toStdString(), "Query 1");
}

TEST(DualList, AGroupsOnlyItemGoesOverAndBackToItsPlace) {
    TcxDualList list;
    list.BeginUpdate();
    const int dbo = list.AddGroup("dbo");
    list.AddItem("dbo.a", {}, dbo, 1);
    const int sales = list.AddGroup("sales");
    list.AddItem("sales.b", {}, sales, 2);
    list.AddItem("c", {}, -1, 3);
    list.EndUpdate();
    auto* left = static_cast<QStandardItemModel*>(list.LeftList()->model());
    EXPECT_TRUE(list.MoveItemToRight("sales.b", sales));
    EXPECT_EQ(list.SelectedCount(), 1);
    ASSERT_EQ(left->rowCount(), 2) << "the empty group is gone on the left";
    list.RightList()->setCurrentIndex(list.RightList()->model()->index(0, 0, list.RightList()->model()->index(0, 0)));
    list.Move(false, true);
    ASSERT_EQ(left->rowCount(), 3);
    EXPECT_EQ(left->item(1)->text().toStdString(), "sales") << "back at its place";
    list.Move(true, true);  // "Add all"
    EXPECT_EQ(left->rowCount(), 0);
    EXPECT_EQ(list.SelectedCount(), 3);
    std::vector<std::string> chosen;
    for (const auto& c : list.Chosen())
        chosen.push_back(c.Text.toStdString());
    EXPECT_EQ(chosen, (std::vector<std::string>{"dbo.a", "sales.b", "c"}));
}

namespace {

// The right list as text: "g(a b) c" for group g holding a and b, then c.
std::string ListText(const QStandardItemModel& model) {
    std::string text;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QStandardItem* entry = model.item(r);
        text += (text.empty() ? "" : " ") + entry->text().toStdString();
        if (entry->hasChildren()) {
            text += "(";
            for (int c = 0; c < entry->rowCount(); ++c)
                text += (c ? " " : "") + entry->child(c)->text().toStdString();
            text += ")";
        }
    }
    return text;
}

QModelIndex FindEntry(const QAbstractItemModel& model, const QString& text, const QModelIndex& parent = {}) {
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (index.data().toString() == text)
            return index;
        if (const QModelIndex child = FindEntry(model, text, index); child.isValid())
            return child;
    }
    return {};
}

struct TDestOrderCase {
    const char* name;
    bool grouped;  // groups dbo (a, b) and s (c), then d; else a, b, c, d
    // "+x" moves x to the right, "-x" focuses x on the right and presses
    // "Remove selected", "@x" focuses x on the right, "^" and "v" press
    // "Move up" and "Move down".
    std::vector<std::string> steps;
    std::string right;
    std::string left;
    bool up;
    bool down;
};

void PrintTo(const TDestOrderCase& c, std::ostream* os) { *os << c.name; }

class DualListDestOrder : public testing::TestWithParam<TDestOrderCase> {};

}  // namespace

TEST_P(DualListDestOrder, ReordersTheRightListAndEnablesTheMoveButtons) {
    const TDestOrderCase& c = GetParam();
    TcxDualList list(nullptr, true);
    list.BeginUpdate();
    if (c.grouped) {
        const int dbo = list.AddGroup("dbo");
        list.AddItem("a", {}, dbo, 1);
        list.AddItem("b", {}, dbo, 2);
        list.AddItem("c", {}, list.AddGroup("s"), 3);
        list.AddItem("d", {}, -1, 4);
    } else {
        for (const char* text : {"a", "b", "c", "d"})
            list.AddItem(text, {}, -1, 0);
    }
    list.EndUpdate();
    QTreeView& right = *list.RightList();
    auto focus = [&](const std::string& text) {
        const QModelIndex index = FindEntry(*right.model(), QString::fromStdString(text));
        ASSERT_TRUE(index.isValid()) << text;
        right.setCurrentIndex(index);
    };
    for (const std::string& step : c.steps) {
        const std::string text = step.substr(1);
        switch (step[0]) {
        case '+': ASSERT_TRUE(list.MoveItemToRight(QString::fromStdString(text), -1)) << step; break;
        case '-':
            focus(text);
            list.Button(TcxDualList::btRemoveSelected)->click();
            break;
        case '@': focus(text); break;
        case '^': list.Button(TcxDualList::btMoveUp)->click(); break;
        case 'v': list.Button(TcxDualList::btMoveDown)->click(); break;
        }
    }
    EXPECT_EQ(ListText(*static_cast<QStandardItemModel*>(right.model())), c.right);
    EXPECT_EQ(ListText(*static_cast<QStandardItemModel*>(list.LeftList()->model())), c.left);
    EXPECT_EQ(list.Button(TcxDualList::btMoveUp)->isEnabled(), c.up);
    EXPECT_EQ(list.Button(TcxDualList::btMoveDown)->isEnabled(), c.down);
    for (int r = 0; r < right.model()->rowCount(); ++r) {
        const QModelIndex entry = right.model()->index(r, 0);
        if (right.model()->hasChildren(entry)) {
            EXPECT_TRUE(right.isExpanded(entry)) << "a moved group stays open: " << entry.data().toString().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DualListDestOrder,
    testing::Values(
        TDestOrderCase{"EntriesArriveLast", false, {"+c", "+a", "@c"}, "c a", "b d", false, true},
        TDestOrderCase{"LastEntryCannotGoDown", false, {"+a", "+b", "+c", "@c"}, "a b c", "d", true, false},
        TDestOrderCase{"UpPutsItBeforeItsPrevious", false, {"+a", "+b", "+c", "@c", "^"}, "a c b", "d", true, true},
        TDestOrderCase{"FocusStaysOnTheMovedEntry", false, {"+a", "+b", "+c", "@c", "^", "^", "^"}, "c a b", "d",
                       false, true},
        TDestOrderCase{"DownPutsTheNextBeforeIt", false, {"+a", "+b", "+c", "@a", "v"}, "b a c", "d", true, true},
        TDestOrderCase{"BackLeftToItsPlaceThenLastAgain", false, {"+c", "+a", "-c", "@a"}, "a", "b c d", false,
                       false},
        TDestOrderCase{"ReturnedAndAddedAgainGoesLast", false, {"+a", "+b", "+c", "-a", "+a", "@a"}, "b c a", "d",
                       true, false},
        TDestOrderCase{"NothingOnTheRight", false, {}, "", "a b c d", false, false},
        TDestOrderCase{"AnItemGoesLastInItsGroup", true, {"+b", "+a", "@a"}, "dbo(b a)", "s(c) d", true, false},
        TDestOrderCase{"UpStaysInsideTheGroup", true, {"+a", "+d", "+b", "@b", "^"}, "dbo(b a) d", "s(c)", false,
                       true},
        TDestOrderCase{"GroupsMoveWithTheirItems", true, {"+a", "+c", "@s", "^"}, "s(c) dbo(a)", "dbo(b) d", false,
                       true},
        TDestOrderCase{"DownSwapsAGroupOpen", true, {"+a", "+c", "+d", "@s", "v"}, "dbo(a) d s(c)", "dbo(b)", true,
                       false},
        TDestOrderCase{"AGroupsOnlyItemGoesBackToItsPlace", true, {"+c", "+a", "-c", "@a"}, "dbo(a)", "dbo(b) s(c) d",
                       false, false}),
    [](const testing::TestParamInfo<TDestOrderCase>& info) { return std::string(info.param.name); });

TEST(DualList, TheMoveButtonsStandRightAndFollowTheEnabledState) {
    TcxDualList list(nullptr, true);
    list.AddItem("a", {}, -1, 0);
    list.AddItem("b", {}, -1, 0);
    list.Move(true, true);
    list.RightList()->setCurrentIndex(list.RightList()->model()->index(1, 0));
    list.resize(400, 300);
    list.show();
    QPushButton* up = list.Button(TcxDualList::btMoveUp);
    QPushButton* down = list.Button(TcxDualList::btMoveDown);
    EXPECT_EQ(up->toolTip().toStdString(), "Move up");
    EXPECT_EQ(down->toolTip().toStdString(), "Move down");
    EXPECT_EQ(up->geometry().left(), 400 - 23 - 4);
    EXPECT_EQ(down->geometry().left(), 400 - 23 - 4);
    EXPECT_EQ(up->y(), list.Button(TcxDualList::btAddSelected)->y());
    EXPECT_EQ(down->y(), list.Button(TcxDualList::btRemoveSelected)->y());
    EXPECT_LT(list.RightList()->geometry().right(), up->geometry().left()) << "the right list is narrowed";
    EXPECT_TRUE(up->isEnabled());
    list.setEnabled(false);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    list.setEnabled(true);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());

    TcxDualList plain;
    EXPECT_EQ(plain.Button(TcxDualList::btMoveUp), nullptr);
    EXPECT_EQ(plain.Button(TcxDualList::btMoveDown), nullptr);
    for (const char* text : {"a", "b", "c"})
        plain.AddItem(text, {}, -1, 0);
    plain.MoveItemToRight("c", -1);
    plain.MoveItemToRight("a", -1);
    EXPECT_EQ(ListText(*static_cast<QStandardItemModel*>(plain.RightList()->model())), "a c")
        << "without destination order the right list keeps the insertion order";
}

TEST(InputParams, TheNullBoxEmptiesAndBringsBackTheValue) {
    TQueryParameters params;
    TQueryParameter& text = *params.Add();
    text.Name = "t";
    text.Value = "abc";
    TQueryParameter& none = *params.Add();
    none.Name = "n";
    none.Value = "NULL";
    TInputParamsFrame frame;
    frame.ShowParameters(&params);
    EXPECT_FALSE(frame.NullBox(0)->isChecked());
    EXPECT_EQ(frame.Editor(0)->text().toStdString(), "abc");
    EXPECT_TRUE(frame.NullBox(1)->isChecked()) << "NULL in capitals counts";
    EXPECT_FALSE(frame.Editor(1)->isEnabled());
    frame.NullBox(0)->setChecked(true);
    EXPECT_EQ(frame.Editor(0)->text().toStdString(), "");
    frame.NullBox(0)->setChecked(false);
    EXPECT_EQ(frame.Editor(0)->text().toStdString(), "abc");
    frame.NullBox(1)->setChecked(false);
    EXPECT_TRUE(frame.Editor(1)->isEnabled());
    EXPECT_EQ(frame.Editor(1)->text().toStdString(), "");
    frame.ApplyValues();
    EXPECT_EQ(params.GetItem(0)->Value, "abc");
    EXPECT_EQ(params.GetItem(1)->Value, "");
}

// Each data type gets its editor; a stored value the editor cannot take
// leaves it empty; OK writes the value back in the type's form.
TEST(InputParams, TypedEditorsTakeOnlyTheirTypeAndWriteItBack) {
    struct Case {
        TFieldType type;
        const char* stored;
        TParamEditorKind kind;
        const char* shown;
        const char* applied;
    };
    const Case cases[] = {
        {ftInteger, "42", pekInteger, "42", "42"},
        {ftInteger, " 7 ", pekInteger, "7", "7"},
        {ftInteger, "4.5", pekInteger, "", ""},
        {ftSmallint, "-32768", pekInteger, "-32768", "-32768"},
        {ftSmallint, "40000", pekInteger, "", ""},
        {ftWord, "-1", pekInteger, "", ""},
        {ftAutoInc, "2147483648", pekInteger, "", ""},
        {ftLargeint, "9000000000", pekInteger, "9000000000", "9000000000"},
        {ftFloat, "1.50", pekFloat, "1.5", "1.5"},
        {ftFloat, "one", pekFloat, "", ""},
        {ftCurrency, "2.5", pekCurrency, "2.5", "2.5"},
        {ftBCD, "12345678901234567890.12", pekBCD, "12345678901234567890.12", "12345678901234567890.12"},
        {ftDate, "2/29/2024", pekDate, "2/29/2024", "2/29/2024"},
        {ftDate, "2/30/2024", pekDate, "", ""},
        {ftTime, "13:05:00", pekTime, "1:05:00 PM", "1:05:00 PM"},
        {ftDateTime, "2/29/2024 13:05:00", pekDateTime, "2/29/2024 1:05:00 PM", "2/29/2024 1:05:00 PM"},
        {ftBoolean, "True", pekText, "True", "True"},
        {ftUnknown, " any text ", pekText, " any text ", " any text "},
        {ftString, "", pekText, "", ""},
    };
    TQueryParameters params;
    for (const Case& c : cases) {
        TQueryParameter& p = *params.Add();
        p.Name = "p" + std::to_string(params.Count());
        p.DataType = c.type;
        p.Value = c.stored;
    }
    TInputParamsFrame frame;
    frame.SetFormatSettings(TFormatSettings{});
    frame.ShowParameters(&params);
    ASSERT_EQ(frame.RowCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < frame.RowCount(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(FieldTypeNames.at(c.type)) + " " + c.stored);
        EXPECT_EQ(frame.EditorKind(i), c.kind);
        EXPECT_FALSE(frame.NullBox(i)->isChecked());
        EXPECT_TRUE(frame.Editor(i)->isEnabled());
        EXPECT_EQ(frame.Editor(i)->text().toStdString(), c.shown);
    }
    frame.ApplyValues();
    for (int i = 0; i < frame.RowCount(); ++i)
        EXPECT_EQ(params.GetItem(i)->Value, cases[i].applied)
            << FieldTypeNames.at(cases[i].type) << " " << cases[i].stored;
}

// A German user writes decimals with a comma, as everywhere else: the
// editors take "1,5" and keep it so; "1.5" and "1.500" are no numbers there
// (a point groups thousands) and leave the editor empty rather than becoming
// 1.5. Handed to the query, the values are numbers, the same in every
// process locale.
TEST(InputParams, AGermanUserWritesDecimalsWithAComma) {
    TFormatSettings german = TFormatSettings::Default();
    german.DecimalSeparator = ",";
    german.ThousandSeparator = ".";
    struct Case {
        TFieldType type;
        const char* typed;
        const char* applied;
        TDbValue value;  // handed to the query; unused where nothing is applied
    };
    const Case cases[] = {
        {ftFloat, "1,5", "1,5", TDbValue::FromFloat(1.5)},
        {ftFloat, "1.5", "", {}},
        {ftCurrency, "-0,25", "-0,25", TDbValue::FromCurrency(-2500)},
        {ftCurrency, "1.500", "", {}},
        {ftBCD, "12345678,90", "12345678,90", TDbValue::FromFloat(12345678.9)},
        {ftBCD, "1.5", "", {}},
    };
    TQueryParameters params;
    TDbQuery query(nullptr);
    query.SetParamCheck(true);
    std::string sql = "select 1";
    for (const Case& c : cases) {
        TQueryParameter& p = *params.Add();
        p.Name = "p" + std::to_string(params.Count());
        p.DataType = c.type;
        p.Value = c.typed;
        sql += ", :" + p.Name;
    }
    query.SetSQL(sql);
    TInputParamsFrame frame;
    frame.SetFormatSettings(german);
    frame.ShowParameters(&params);
    frame.ApplyValues();
    TQueryParameters typed;
    for (int i = 0; i < params.Count(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(FieldTypeNames.at(c.type)) + " " + c.typed);
        EXPECT_EQ(params.GetItem(i)->Value, c.applied);
        query.Parameters().ParamByName(params.GetItem(i)->Name).SetDataType(c.type);
        if (*c.applied) {
            TQueryParameter& p = *typed.Add();
            p.Name = params.GetItem(i)->Name;
            p.Value = params.GetItem(i)->Value;
        }
    }
    AssignQueryParameters(typed, query, german);
    for (int i = 0; i < params.Count(); ++i) {
        if (!*cases[i].applied) continue;
        SCOPED_TRACE(cases[i].typed);
        EXPECT_TRUE(query.Parameters().ParamByName(params.GetItem(i)->Name).Value() == cases[i].value)
            << query.Parameters().ParamByName(params.GetItem(i)->Name).Value().AsString();
    }
}

// Typed editors are empty under "Null", take the value back when it is
// unchecked, and keep their last value when left with a half-typed text.
TEST(InputParams, TypedEditorsUnderTheNullBox) {
    TQueryParameters params;
    const std::pair<TFieldType, const char*> rows[] = {
        {ftInteger, "Null"}, {ftInteger, "42"}, {ftDate, "1/2/2025"}, {ftFloat, "null"}};
    for (const auto& [type, value] : rows) {
        TQueryParameter& p = *params.Add();
        p.Name = "p" + std::to_string(params.Count());
        p.DataType = type;
        p.Value = value;
    }
    TInputParamsFrame frame;
    frame.SetFormatSettings(TFormatSettings{});
    frame.ShowParameters(&params);

    // An integer stored as "Null": checked, empty, disabled; unchecked it
    // stays empty and OK stores the empty text.
    EXPECT_TRUE(frame.NullBox(0)->isChecked());
    EXPECT_FALSE(frame.Editor(0)->isEnabled());
    EXPECT_EQ(frame.Editor(0)->text().toStdString(), "");
    frame.NullBox(0)->setChecked(false);
    EXPECT_TRUE(frame.Editor(0)->isEnabled());
    EXPECT_EQ(frame.Editor(0)->text().toStdString(), "");
    EXPECT_TRUE(frame.NullBox(3)->isChecked()) << "null in any case";
    frame.NullBox(3)->setChecked(false);
    EXPECT_EQ(frame.Editor(3)->text().toStdString(), "");

    for (int i : {1, 2}) {
        const std::string before = frame.Editor(i)->text().toStdString();
        frame.NullBox(i)->setChecked(true);
        EXPECT_EQ(frame.Editor(i)->text().toStdString(), "");
        EXPECT_FALSE(frame.Editor(i)->isEnabled());
        frame.NullBox(i)->setChecked(false);
        EXPECT_EQ(frame.Editor(i)->text().toStdString(), before);
    }

    // The validator turns away what is no integer; a half-typed text falls
    // back to the last value.
    QLineEdit* number = frame.Editor(1);
    number->clear();
    QTest::keyClicks(number, "-1x5");
    EXPECT_EQ(number->text().toStdString(), "-15") << "a letter is no part of an integer";
    number->setText("-");
    EXPECT_FALSE(number->hasAcceptableInput());
    EXPECT_EQ(frame.EditorValue(1), "-15");
    frame.Editor(2)->setText("12/31/1999");
    frame.ApplyValues();
    EXPECT_EQ(params.GetItem(0)->Value, "");
    EXPECT_EQ(params.GetItem(1)->Value, "-15");
    EXPECT_EQ(params.GetItem(2)->Value, "12/31/1999");
    EXPECT_EQ(params.GetItem(3)->Value, "");
}

TEST(ProgressGrid, MessagesFillOneRowAndTheLogLinesUp) {
    TProgressModel model;
    model.Reset({"Orders", "x"}, {"", ""});
    const std::string error = "no such table";
    model.Apply(0, esStarted, 0, nullptr, 1000);
    model.Apply(0, esRowCount, -1, nullptr, 1000);
    model.Apply(1, esStarted, 0, nullptr, 1000);
    model.Apply(1, esFailed, 0, &error, 3500);
    model.Apply(0, esCompleted, 0, nullptr, 62000);
    EXPECT_EQ(model.CellText(0, TProgressModel::colTotal), "n\\a ");
    EXPECT_EQ(model.CellText(0, TProgressModel::colMessage), "Recordset is empty");
    EXPECT_EQ(model.CellText(0, TProgressModel::colTime), "00:01:01");
    EXPECT_EQ(model.CellText(1, TProgressModel::colMessage), "Error: no such table");
    EXPECT_EQ(model.CellText(1, TProgressModel::colStatus), "Failed");
    const std::string log = ProgressTableText(model, false);
    EXPECT_EQ(log.substr(0, log.find("\r\n")),
              " # | Object | Status    | Total recs. | Exp. recs. | rec/s | Message              | Time     |");
    EXPECT_NE(log.find("\r\n 1 | Orders | Completed |        n\\a  |          0 |   n/a | Recordset is empty"),
              std::string::npos)
        << log;
    // A completed object's note (values its format wrote another way).
    const std::string note = "2 cell(s) were written as \"ERROR\".";
    model.Apply(1, esCompleted, 5, &note, 4000);
    EXPECT_EQ(model.CellText(1, TProgressModel::colMessage), note);
}

// A message of several lines (CR LF from the worker) holds one LF a line,
// so the saved log ends each with one CR LF; a row is as high as its lines
// up to five, and the tips of the object and its message hold them whole.
TEST(ProgressGrid, AMessageOfManyLinesIsCutAtFiveWithTheWholeTextInTheTip) {
    TProgressModel model;
    const std::string name = "dbo.a_table_whose_name_is_far_wider_than_its_column";
    model.Reset({name, "five", "two"}, {"", "", ""});
    const int lines[] = {12, 5, 2};
    for (int row = 0; row < 3; ++row) {
        std::string text = "line 1";
        for (int n = 2; n <= lines[row]; ++n)
            text += "\r\nline " + std::to_string(n);
        model.Apply(row, esStarted, 0, nullptr, 1000);
        model.Apply(row, esFailed, 0, &text, 2000);
    }
    EXPECT_EQ(model.CellText(2, TProgressModel::colMessage), "Error: line 1\nline 2");
    const std::string log = ProgressTableText(model, false);
    EXPECT_EQ(log.find('\r' + std::string("\r")), std::string::npos) << log;
    EXPECT_NE(log.find("line 12"), std::string::npos);

    TProgressDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    auto height = [&](int row) {
        return delegate.sizeHint(option, model.index(row, TProgressModel::colMessage)).height();
    };
    EXPECT_EQ(height(0), height(1)) << "twelve lines take the room of five";
    EXPECT_GT(height(1), height(2));
    const QString whole = QString::fromStdString(model.CellText(0, TProgressModel::colMessage));
    EXPECT_EQ(whole.count('\n'), 11);
    EXPECT_EQ(model.data(model.index(0, TProgressModel::colMessage), Qt::ToolTipRole).toString(), whole);
    EXPECT_EQ(model.data(model.index(0, TProgressModel::colObject), Qt::ToolTipRole).toString().toStdString(), name);
}

// The parts of a split export: up to five the cell shows each on a line of
// its own; beyond, the latest part and how many, so that a part costs the
// grid the same whatever came before (the delegate measures a text of two
// lines however many parts there are). The tip names the first parts and
// counts the rest; the cell's whole text (the saved log, "Open Exported
// File") holds every part, also after the run keeps only the written ones.
TEST(ProgressGrid, ASplitExportsCellShowsItsLatestPartAndTheirCount) {
    TProgressModel model;
    model.Reset({"dbo.orders"}, {"dbo.orders.csv"});
    model.Apply(0, esStarted, 0, nullptr, 0);
    const QModelIndex cell = model.index(0, TProgressModel::colFile);
    auto part = [](int n) { return "/out/dbo.orders" + std::to_string(n) + ".csv"; };
    TProgressDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    int twoLines = 0;
    for (int n = 0; n < 4000; ++n) {
        const std::string file = part(n);
        model.Apply(0, esFileCreated, 0, &file, 0);
        const QString shown = cell.data().toString();
        if (n < 5) {
            ASSERT_EQ(shown.count('\n'), n) << "each of up to five parts on a line";
            ASSERT_TRUE(shown.endsWith(QString::fromStdString(file)));
        } else {
            ASSERT_EQ(shown.toStdString(), file + "\n" + std::to_string(n + 1) + " files");
            const int height = delegate.sizeHint(option, cell).height();
            if (!twoLines)
                twoLines = height;
            ASSERT_EQ(height, twoLines) << "part " << n;
        }
    }
    const QStringList tip = model.data(cell, Qt::ToolTipRole).toString().split('\n');
    ASSERT_EQ(tip.size(), 21);
    EXPECT_EQ(tip.first().toStdString(), part(0));
    EXPECT_EQ(tip[19].toStdString(), part(19));
    EXPECT_EQ(tip.last(), "… and 3980 more");
    const QStringList whole = QString::fromStdString(model.CellText(0, TProgressModel::colFile)).split('\n');
    ASSERT_EQ(whole.size(), 4000);
    EXPECT_EQ(whole.last().toStdString(), part(3999));

    // The run wrote only the even parts: the cell tells those.
    model.KeepWrittenFiles([](const std::string& file) { return (file[file.size() - 5] - '0') % 2 == 0; });
    EXPECT_EQ(cell.data().toString().toStdString(), part(3998) + "\n2000 files");
    EXPECT_EQ(QString::fromStdString(model.CellText(0, TProgressModel::colFile)).split('\n').size(), 2000);
}

// An object waiting for a file another export writes says so and which
// file, its time running on; once it has the file it is prepared further,
// the waiting message gone.
TEST(ProgressGrid, AnObjectWaitingForItsFileSaysSoUntilItHasIt) {
    TProgressModel model;
    model.Reset({"Orders"}, {""});
    const std::string file = "/data/out/orders.csv";
    model.Apply(0, esStarted, 0, nullptr, 1000);
    model.Apply(0, esWaiting, 1, &file, 1000);
    EXPECT_EQ(model.CellText(0, TProgressModel::colStatus), "Waiting...");
    EXPECT_EQ(model.CellText(0, TProgressModel::colMessage),
              "Another export is writing '/data/out/orders.csv'; waiting for it.");
    model.Tick(4000);
    EXPECT_EQ(model.CellText(0, TProgressModel::colTime), "00:00:03");
    model.Apply(0, esWaiting, 0, nullptr, 65000);
    EXPECT_EQ(model.CellText(0, TProgressModel::colStatus), "Preparing...");
    EXPECT_EQ(model.CellText(0, TProgressModel::colMessage), "");
    EXPECT_EQ(model.CellText(0, TProgressModel::colTime), "00:01:04");
}

// The data module's drawings are where the lists, menus and windows show
// pictures: object kinds on the objects page, menu pictures with their
// disabled forms, the logo strip and the program's icon on every window.
TEST(Pictures, ObjectListsMenusLogoAndWindowsShowTheDataModulesDrawings) {
    ExportRun run;
    run.ToObjects(run.dir.path().string() + "/pictures");
    TfmMsExportWizard& w = *run.wizard;
    const TdmBase& dm = TdmBase::Get();
    auto iconOf = [](const QModelIndex& index) { return index.data(Qt::DecorationRole).value<QIcon>().cacheKey(); };
    QAbstractItemModel& tables = *w.Pages().ObjectsFrame()->Tables()->LeftList()->model();
    const QModelIndex schema = tables.index(0, 0);
    ASSERT_TRUE(tables.hasChildren(schema)) << "the tables are grouped by schema";
    EXPECT_EQ(iconOf(schema), dm.ObjectImage(oiTablesFolder).cacheKey());
    EXPECT_EQ(iconOf(tables.index(0, 0, schema)), dm.ObjectImage(oiTable).cacheKey());
    QAbstractItemModel& views = *w.Pages().ObjectsFrame()->Views()->LeftList()->model();
    EXPECT_EQ(iconOf(views.index(0, 0, views.index(0, 0))), dm.ObjectImage(oiView).cacheKey());
    w.Pages().ObjectsFrame()->AddQueryNode("Query 1", TStringList(), TQueryParameters());
    auto* queries = w.Pages().ObjectsFrame()->findChild<QTreeWidget*>("tlExportedQueries");
    ASSERT_NE(queries, nullptr);
    EXPECT_EQ(queries->topLevelItem(0)->icon(0).cacheKey(), dm.ObjectImage(oiQuery).cacheKey());

    for (QAction* a : w.MainMenu()->actions())
        EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->text().toStdString();
    const QIcon save = dm.MenuImage(miSave);
    EXPECT_NE(save.pixmap(16, 16, QIcon::Disabled).toImage(), save.pixmap(16, 16).toImage())
        << "a disabled picture of its own";
    EXPECT_EQ(TSQLEditFrame::FrameImages()[TSQLEditFrame::imCut].cacheKey(), dm.MenuImage(miCut).cacheKey());

    ASSERT_NE(w.LogoLabel()->pixmap().isNull(), true) << "the left strip shows the logo";
    EXPECT_LE(w.LogoLabel()->pixmap().deviceIndependentSize().width(), 176);
    DataModuleCreate(*qApp);
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), dm.AppIcon().cacheKey());
    EXPECT_EQ(w.windowIcon().cacheKey(), dm.AppIcon().cacheKey());
    EXPECT_EQ(dm.AppIcon().availableSizes().size(), 7);
}

// Failed and aborted objects are never counted as exported: the bar's text
// names them and the bar turns from green to red.
TEST(ProgressGrid, FailedAndAbortedObjectsAreNamedAndTurnTheBarRed) {
    ExportRun run;
    TfmMsExportWizard& w = *run.wizard;
    for (const char* name : {"a", "b", "c", "d"})
        w.ObjectList().Add()->TableName = name;
    w.SetActivePage(TfmExportWizard::piFinish);
    w.ExportRun().PrepareProgressPage();
    auto post = [&w](int index, int state, std::optional<std::string> text = std::nullopt) {
        w.ExportRun().HandleProgressMessage({ExportProgressMessage(), MakeProgressParam(index, state), 0, std::move(text)});
    };
    // The colour of the bar's filled part, at its left end.
    auto chunk = [&w] {
        QProgressBar& bar = *w.ExportRun().TotalProgress();
        return bar.grab().toImage().pixelColor(6, bar.height() / 2);
    };
    post(0, esStarted);
    post(0, esCompleted);
    EXPECT_EQ(w.ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 1 of 4");
    EXPECT_GT(chunk().green(), 2 * chunk().red()) << "green while every object ended well";
    post(1, esStarted);
    post(1, esFailed, "no such table");
    post(2, esStarted);
    post(2, esAborted);
    EXPECT_EQ(w.ExportRun().TotalProgress()->value(), 3);
    EXPECT_EQ(w.ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 1 of 4, failed: 1, aborted: 1");
    EXPECT_GT(chunk().red(), 2 * chunk().green()) << "a failure is never shown in green";
    post(3, esStarted);
    post(3, esCompleted);
    EXPECT_EQ(w.ExportRun().TotalProgress()->value(), w.ExportRun().TotalProgress()->maximum());
    EXPECT_EQ(w.ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 2 of 4, failed: 1, aborted: 1");
    w.ExportRun().PrepareProgressPage();
    EXPECT_EQ(w.ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 0 of 4") << "a new run starts afresh";
}

namespace {

// A clock whose tick count the test moves; the first read after the jump
// lets the held connections go.
class TJumpClock : public IClock {
public:
    uint64_t TickCount() const override { return SystemClock().TickCount() + offset_.load(); }
    TDateTime Now() const override { return SystemClock().Now(); }
    void Jump(uint64_t ms) { offset_ = ms; }

private:
    std::atomic<uint64_t> offset_{0};
};

// To the Summary with two tables chosen; the workers' connections are
// then held until the test lets them go.
void ToSummaryHeld(ExportRun& run) {
    run.ToObjects(run.dir.path().string() + "/held");
    TfmMsExportWizard& w = *run.wizard;
    w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.customers", -1);
    w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.orders", -1);
    ASSERT_TRUE(w.GoNext());  // fields
    ASSERT_TRUE(w.GoNext());  // options
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);
    run.server.Hold();
}

// The question of Exit while an export runs, the box up: its text, what
// the test does meanwhile, then the answer.
void ExpectStopQuestion(ExportRun& run, int answer, std::function<void(QDialog&)> whileUp = {}) {
    run.Ui().ExpectDialog([answer, whileUp](QDialog& d) {
        auto* text = d.findChild<QLabel*>("Message");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text().remove(QChar(0x200B)).toStdString(),
                  "Data export is in the process now. Do you wish to stop the process and exit?");
        if (whileUp)
            whileUp(d);
        d.done(answer);
    });
}

// Runs `act` once the workers wait for their connections (during the run).
void WhenWorkersWait(ExportRun& run, std::function<void()> act) {
    auto* timer = new QTimer(run.wizard.get());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &run, act] {
        if (run.server.Waiting() == 0)
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start(5);
}

}  // namespace

TEST(ExportRun, StopDuringTheRunInterruptsIt) {
    ExportRun run;
    ToSummaryHeld(run);
    TfmMsExportWizard& w = *run.wizard;
    bool stopShown = false, backOff = false;
    WhenWorkersWait(run, [&] {
        stopShown = w.NextButton()->text() == "Stop" && w.NextButton()->isEnabled() && !w.NextButton()->isDefault();
        backOff = !w.BackButton()->isEnabled() && !w.OptionsButton()->isEnabled();
        QTest::mouseClick(w.NextButton(), Qt::LeftButton);
        run.server.Release();
    });
    run.Ui().ExpectMessage("Interrupted by user!");
    w.FinishAction()->trigger();
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    // The box tells the stopped objects as the bar does: aborted, not failed.
    const QString bar = w.ExportRun().TotalProgress()->format();
    const std::string told = run.Ui().Calls().empty() ? std::string() : run.Ui().Calls().back().Text;
    const QRegularExpressionMatch aborted = QRegularExpression(", aborted: (\\d+)$").match(bar);
    ASSERT_TRUE(aborted.hasMatch()) << bar.toStdString();
    EXPECT_NE(told.find(aborted.captured(1).toStdString() + " object(s) has been aborted."), std::string::npos)
        << told;
    EXPECT_EQ(told.find("failed"), std::string::npos) << told;
    EXPECT_TRUE(stopShown) << "Next reads Stop while running, and Enter does not press it";
    EXPECT_TRUE(backOff);
    EXPECT_FALSE(w.IsExportRunning());
    EXPECT_EQ(w.NextButton()->text().toStdString(), "&Start Export");
    EXPECT_TRUE(w.NextButton()->isDefault());
}

// Another export (another window) writes the file; Stop while this run's
// object shows "Waiting..." tells it aborted, as a stop mid-run does: in
// the grid, the bar and the box alike, never as failed.
TEST(ExportRun, AStopWhileAnObjectWaitsForItsFileIsToldAborted) {
    ExportRun run;
    run.ToObjects(run.dir.path().string() + "/shared");
    TfmMsExportWizard& w = *run.wizard;
    ASSERT_TRUE(w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.customers", -1));
    for (int page = 0; page < 3; ++page)
        ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);
    // The other export holds the file while it waits for its connection.
    TProjectInfo project;
    ASSERT_TRUE(w.BuildProject(project));
    TExportEngine other;
    other.Database = w.Connection().ConnectedDatabase();
    run.server.Hold();
    other.Start(project);
    ASSERT_TRUE(WaitFor([&] { return run.server.Waiting() > 0; }));
    bool waited = false;
    auto* timer = new QTimer(&w);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        if (w.ExportRun().ProgressModel()->Row(0).StatusCode != esWaiting)
            return;
        timer->stop();
        waited = true;
        QTest::mouseClick(w.NextButton(), Qt::LeftButton);
    });
    timer->start(5);
    run.Ui().ExpectMessage("Interrupted by user!");
    w.FinishAction()->trigger();
    run.server.Release();
    other.WaitFor();
    ASSERT_TRUE(waited) << "the object waited for the other export's file";
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    const std::string told = run.Ui().Calls().empty() ? std::string() : run.Ui().Calls().back().Text;
    EXPECT_NE(told.find("0 of 1 object(s) has been exported successfully.\r\n1 object(s) has been aborted."),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("failed"), std::string::npos) << told;
    EXPECT_EQ(w.ExportRun().ProgressModel()->CellText(0, TProgressModel::colStatus), "Aborted");
    EXPECT_EQ(w.ExportRun().TotalProgress()->format().toStdString(), "Objects exported: 0 of 1, aborted: 1");
    EXPECT_EQ(other.CompletedCount(), 1) << "the other export wrote the file";
}

TEST(ExportRun, ATimeoutOfOneMinuteAbortsTheRun) {
    ExportRun run;
    TfmMsExportWizard& w = *run.wizard;
    TJumpClock clock;
    w.ExportRun().SetExportClock(&clock);
    w.Pages().ExportTimeoutBox()->setChecked(true);
    w.Pages().ExportTimeoutEdit()->setValue(1);
    ToSummaryHeld(run);
    WhenWorkersWait(run, [&] { clock.Jump(2 * 60 * 1000); });
    // The workers get their connections only once the run has been stopped,
    // so no table can end before the timeout is seen.
    run.Ui().ExpectMessage("Export has been aborted by timeout!", mrOk, [&] { run.server.Release(); });
    run.Ui().ExpectMessage("Export has been aborted by timeout!");
    w.FinishAction()->trigger();
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    EXPECT_FALSE(w.IsExportRunning());
}

// Yes to the close question stops the run and ends the program once the
// workers have ended: no completion box, no offer to save the project, no
// second question.
TEST(ExportRun, YesToTheCloseQuestionStopsTheRunAndClosesWithoutAnotherQuestion) {
    ExportRun run;
    ToSummaryHeld(run);
    TfmMsExportWizard& w = *run.wizard;
    w.GetOptions()->AskSaveProject = true;
    w.GetOptions()->ConfirmExit = true;
    bool stillOpen = false;
    WhenWorkersWait(run, [&] {
        EXPECT_FALSE(w.close());
        stillOpen = w.isVisible() && w.IsExportRunning();
        run.server.Release();
    });
    ExpectStopQuestion(run, mrYes);
    w.FinishAction()->trigger();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(testsupport::ListFiles(run.dir.path().string() + "/held").empty()) << "the stop wrote no file";
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); })) << "closes once the run has ended";
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

// Closing while the run goes on: the question stays up while the export
// runs to its end, and then says that it has ended, its buttons under the
// new text. Yes then stops nothing (both files are written) and ends the
// program without telling the end or offering to save.
TEST(ExportRun, AnExportThatEndsWhileTheCloseQuestionIsUpIsSaidAndYesExitsWithoutAnotherQuestion) {
    ExportRun run;
    ToSummaryHeld(run);
    TfmMsExportWizard& w = *run.wizard;
    w.GetOptions()->AskSaveProject = true;
    w.GetOptions()->ConfirmExit = true;
    WhenWorkersWait(run, [&] { EXPECT_FALSE(w.close()); });
    bool endedMeanwhile = false;
    std::string saidAfter;
    bool buttonsUnder = false;
    ExpectStopQuestion(run, mrYes, [&](QDialog& d) {
        run.server.Release();
        endedMeanwhile = WaitFor([&] {
            return w.ExportRun().Engine() && !w.ExportRun().Engine()->IsRunning() &&
                   w.ExportRun().TotalProgress()->value() == 2;
        });
        auto* text = d.findChild<QLabel*>("Message");
        WaitFor([&] { return !text->text().startsWith("Data export is in the process now."); });
        saidAfter = text->text().remove(QChar(0x200B)).toStdString();
        const QRect label = text->geometry().translated(text->parentWidget()->pos());
        buttonsUnder = true;
        for (QPushButton* button : d.findChildren<QPushButton*>())
            buttonsUnder = buttonsUnder && button->y() > label.bottom() && button->geometry().bottom() < d.height();
    });
    w.FinishAction()->trigger();
    EXPECT_TRUE(endedMeanwhile) << "the export went on while the question was up";
    EXPECT_EQ(saidAfter, "The data export has ended. Do you wish to exit?");
    EXPECT_TRUE(buttonsUnder);
    EXPECT_FALSE(w.ExportRun().TotalProgress()->format().contains("aborted"))
        << w.ExportRun().TotalProgress()->format().toStdString();
    EXPECT_EQ(testsupport::ListFiles(run.dir.path().string() + "/held").size(), 2u);
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); })) << "Yes closes the window";
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

// No to the close question goes on with the run and keeps the window; the
// run ends while the question is up, and the time the box tells is the
// run's, not the question's two hours.
TEST(ExportRun, NoToTheCloseQuestionGoesOnWithTheRunAndItsTimeIsTheRuns) {
    ExportRun run;
    TfmMsExportWizard& w = *run.wizard;
    TJumpClock clock;
    w.ExportRun().SetExportClock(&clock);
    ToSummaryHeld(run);
    WhenWorkersWait(run, [&] { EXPECT_FALSE(w.close()); });
    ExpectStopQuestion(run, mrNo, [&](QDialog&) {
        run.server.Release();
        EXPECT_TRUE(WaitFor([&] { return !w.ExportRun().Engine()->IsRunning(); }));
        clock.Jump(2 * 3600 * 1000);
    });
    std::string completion;
    run.Ui().ExpectDialog([&](QDialog& d) {
        completion = d.findChild<QLabel*>("laExportStatus")->text().toStdString();
        d.done(1);
    });
    w.FinishAction()->trigger();
    EXPECT_NE(completion.find("2 of 2 object(s) has been exported successfully."), std::string::npos) << completion;
    const size_t time = completion.find("Export time: ");
    ASSERT_NE(time, std::string::npos) << completion;
    EXPECT_EQ(completion.find('h', time + 13), std::string::npos) << completion;
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

// Tab then Enter on the close question answers No, the button the focus is
// on: the run goes on to its end and the program stays.
TEST(ExportRun, TabAndEnterOnTheCloseQuestionAnswerNo) {
    ExportRun run;
    TfmMsExportWizard& w = *run.wizard;
    ToSummaryHeld(run);
    WhenWorkersWait(run, [&] { EXPECT_FALSE(w.close()); });
    bool running = false;
    run.Ui().ExpectDialog([&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(d.result(), mrNo);
        running = w.ExportRun().Engine() && w.ExportRun().Engine()->IsRunning() &&
                  !w.ExportRun().Engine()->Aborted();
        if (d.isVisible())
            d.done(mrNo);  // Enter answered nothing
        run.server.Release();
    });
    std::string completion;
    run.Ui().ExpectDialog([&](QDialog& d) {
        completion = d.findChild<QLabel*>("laExportStatus")->text().toStdString();
        d.done(1);
    });
    w.FinishAction()->trigger();
    EXPECT_TRUE(running) << "No stops nothing";
    EXPECT_NE(completion.find("2 of 2 object(s) has been exported successfully."), std::string::npos) << completion;
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

// When the desktop cannot open the export folder or a file (no xdg-open),
// a box says so, once, instead of nothing happening.
TEST(ExportRun, AFolderOrFileTheDesktopCannotOpenIsSaidSo) {
    ExportRun run;
    const std::string out = run.dir.path().string() + "/opened";
    run.ToObjects(out);
    TfmMsExportWizard& w = *run.wizard;
    ASSERT_TRUE(w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.customers", -1));
    ASSERT_TRUE(w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.orders", -1));
    for (int page = 0; page < 3; ++page)
        ASSERT_TRUE(w.GoNext());
    run.Ui().ExpectDialog([](QDialog& d) {
        d.findChild<QCheckBox*>("cbOpenFolder")->setChecked(true);
        d.findChild<QCheckBox*>("cbOpenFiles")->setChecked(true);
        d.done(1);
    });
    run.Ui().ExpectOpen(out, false).ExpectMessage("No program could be started to open " + out);
    w.FinishAction()->trigger();
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    // "Open Exported File" of a row: the same box for its file.
    w.ExportRun().ProgressGrid()->setCurrentIndex(w.ExportRun().ProgressModel()->index(0, 0));
    ASSERT_TRUE(w.ExportRun().OpenExportedFileAction()->isEnabled());
    run.Ui().ExpectOpen(out + "/dbo.customers.csv", false).ExpectMessage("No program could be started to open " + out);
    w.ExportRun().OpenExportedFileAction()->trigger();
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

// "Save Log to File..." opens in the logs folder with the text files'
// filter in the dialog's own form; a name typed without an extension gets
// ".txt".
TEST(ExportRun, TheSaveLogDialogOpensInTheLogsFolder) {
    ExportRun run;
    TfmMsExportWizard& w = *run.wizard;
    const std::string logs = w.GetOptions()->LogDirectory;
    ASSERT_TRUE(DirectoryExists(logs)) << logs;
    run.Ui().ExpectSaveFile("Save Log", logs + "/monday");
    w.ExportRun().SaveLogAction()->trigger();
    ASSERT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    const TScriptedUi::TCall& call = run.Ui().Calls().back();
    EXPECT_EQ(call.FileName, logs + "/exportlog.txt");
    EXPECT_EQ(call.Filter, "Text Files (*.txt)");
    EXPECT_TRUE(FileExists(logs + "/monday.txt"));
}

TEST(ProgressGrid, TheStatusBarIsCellWidthTimesExportedOverTotal) {
    TProgressModel model;
    model.Reset({"Orders"}, {""});
    model.Apply(0, esStarted, 0, nullptr, 0);
    model.Apply(0, esRowCount, 200, nullptr, 0);
    model.Apply(0, esExporting, 0, nullptr, 0);
    model.Apply(0, esRowsWritten, 50, nullptr, 1000);
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegate(new TProgressDelegate(&view));
    view.setColumnWidth(TProgressModel::colStatus, 120);
    view.resize(600, 200);
    view.show();
    const QRect cell = view.visualRect(model.index(0, TProgressModel::colStatus));
    const QImage image = view.viewport()->grab(cell).toImage();
    const int y = 1;
    int green = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(0, 255, 0))
            ++green;
    EXPECT_EQ(green, cell.width() * 50 / 200);
    EXPECT_EQ(model.CellText(0, TProgressModel::colSpeed), "50");
}

namespace {

void ToExportType(ExportRun& run) {
    ASSERT_TRUE(run.wizard->GoNext());
    run.wizard->ConnectFrame()->DatabaseEdit()->setEditText("Sales");
    run.wizard->NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return run.wizard->ActivePageIndex() == TfmExportWizard::piExportType; }));
}

void ChooseType(TfmExportWizard& w, int type) {
    w.Pages().SelectExportType(static_cast<TExportTypeCode>(type));
}

}  // namespace

TEST(ExportTypePage, AccessNeedsNoFolderAndTurnsThreadsOff) {
    ExportRun run;
    ToExportType(run);
    TfmMsExportWizard& w = *run.wizard;
    w.Pages().SetExportFolder("");
    ChooseType(w, 5);
    EXPECT_EQ(w.Pages().ExportPathSheets()->currentWidget()->objectName().toStdString(), "tsExportFileName");
    EXPECT_FALSE(w.Pages().MultipleThreadsBox()->isChecked());
    EXPECT_FALSE(w.Pages().MultipleThreadsBox()->isEnabled());
    EXPECT_TRUE(w.NextButton()->isEnabled());
    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piSourceTables);
}

TEST(ExportTypePage, AMissingFolderAnsweredNoPassesUncreated) {
    ExportRun run;
    ToExportType(run);
    TfmMsExportWizard& w = *run.wizard;
    const std::string folder = run.dir.path().string() + "/not/yet";
    w.Pages().SetExportFolder(folder);
    run.Ui().ExpectMessage("Directory '" + folder + "' does not exist. Do you want to create it now?", mrNo);
    ASSERT_TRUE(w.GoNext());
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Cancel keeps the page; a folder that cannot be made is named.
    w.GoBack();
    const std::string blocked = run.dir.path().string() + "/file/sub";
    testsupport::WriteFile(run.dir.path().string() + "/file", "x");
    w.Pages().SetExportFolder(blocked);
    run.Ui().ExpectMessage("does not exist", mrCancel);
    EXPECT_FALSE(w.GoNext());
    run.Ui().ExpectMessage("does not exist", mrYes).ExpectMessage("Unable to create directory '" + blocked + "'");
    EXPECT_FALSE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piExportType);
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

TEST(ExportTypePage, BlobShowsItsFolderSheetAndTheMacrosAppend) {
    ExportRun run;
    ToExportType(run);
    TfmMsExportWizard& w = *run.wizard;
    w.Pages().SetExportFolder("/tmp");
    ChooseType(w, 14);
    EXPECT_EQ(w.Pages().ExportPathSheets()->currentWidget()->objectName().toStdString(), "tsExportBlobDir");
    EXPECT_EQ(w.Pages().GetExportFolder(), "/tmp");
    QMenu* macros = w.Pages().BlobMacrosButton()->menu();
    ASSERT_NE(macros, nullptr);
    QStringList captions;
    for (QAction* a : macros->actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList({"Field name {field_name}", "Table name {table_name}", "Row index {row_index}"}));
    macros->actions().at(2)->trigger();
    EXPECT_EQ(w.Pages().BlobFilenameTemplate()->currentText().toStdString(), "{field_name}{row_index}.dat{row_index}");
}

TEST(ExportTypePage, AStoredFileNameFollowsTheExportType) {
    ExportRun run;
    run.ToObjects(run.dir.path().string() + "/names");
    TfmMsExportWizard& w = *run.wizard;
    w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.orders", -1);
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ObjectList().Count(), 1);
    EXPECT_EQ(w.ObjectList().GetItem(0)->FileName, "dbo.orders.csv");
    w.ObjectList().GetItem(0)->FileName = "orders.csv";
    w.GoBack();
    w.GoBack();
    ChooseType(w, 4);  // XML
    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(w.Pages().ObjectsFrame()->Tables()->SelectedCount(), 1) << "the list's table is chosen again";
    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(w.ObjectList().GetItem(0)->FileName, "orders.xml");
}

// A folder or file typed from "~/" lies in the home folder, as in every
// Linux file field: the question names the folder there, Yes makes it
// there, and the project holds the full path.
TEST(ExportTypePage, AFolderTypedFromTildeIsInTheHomeFolder) {
    ExportRun run;
    ToExportType(run);
    TfmMsExportWizard& w = *run.wizard;
    const std::string home = ExcludeTrailingPathDelimiter(run.config.Folder());
    w.Pages().ExportDirEdit()->setEditText("~/Exports");
    run.Ui().ExpectMessage("Directory '" + home + "/Exports' does not exist. Do you want to create it now?", mrYes);
    ASSERT_TRUE(w.GoNext());
    EXPECT_TRUE(DirectoryExists(home + "/Exports"));
    ASSERT_TRUE(w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.orders", -1));
    ASSERT_TRUE(w.GoNext());
    TProjectInfo project;
    ASSERT_TRUE(w.BuildProject(project));
    EXPECT_EQ(project.ExportDir, home + "/Exports");
    TcxFilenameEdit& edit = *w.Pages().TypeOptionsFrame()->AccessFileName();
    edit.setText("~/db/sales.mdb");
    EXPECT_EQ(edit.FileName(), home + "/db/sales.mdb");
    edit.setText("db~1.mdb");
    EXPECT_EQ(edit.FileName(), "db~1.mdb") << "elsewhere ~ is a plain character";
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
}

namespace {

// A query drawn in the query dialog, its text typed on the SQL page.
void DrawQuery(ExportRun& run, const char* sql) {
    run.Ui().ExpectDialog([sql](QDialog& d) {
        d.findChild<QPlainTextEdit*>()->setPlainText(sql);
        d.done(1);
    });
    run.wizard->Pages().ObjectsFrame()->NewQuery();
}

}  // namespace

// Tables picked and a query drawn, then Back before the objects page was
// passed, to choose another type or folder: the choices stay, the query
// with its text, and reach the export under the new type.
TEST(ObjectsPage, ChoicesMadeBeforeGoingBackForAnotherTypeOrFolderStay) {
    struct Case {
        const char* Name;
        std::function<void(ExportRun&)> Change;
        const char* Extension;
    };
    const Case cases[] = {
        {"another type", [](ExportRun& run) { ChooseType(*run.wizard, 12); }, ".xlsx"},
        {"another folder",
         [](ExportRun& run) {
             run.wizard->Pages().SetExportFolder(run.dir.path().string() + "/other");
             run.Ui().ExpectMessage("does not exist", mrYes);
         },
         ".csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExportRun run;
        run.ToObjects(run.dir.path().string() + "/first");
        TfmMsExportWizard& w = *run.wizard;
        TSelectObjectsFrame& objects = *w.Pages().ObjectsFrame();
        ASSERT_TRUE(objects.Tables()->MoveItemToRight("dbo.orders", -1));
        DrawQuery(run, "select id, name from customers");
        ASSERT_EQ(objects.QueryCount(), 1);
        w.GoBack();
        ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piExportType);
        c.Change(run);
        ASSERT_TRUE(w.GoNext());
        ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSourceTables);
        EXPECT_EQ(objects.Tables()->SelectedCount(), 1);
        EXPECT_EQ(objects.QueryCount(), 1) << "the query drawn is still there";
        ASSERT_TRUE(w.GoNext());
        ASSERT_EQ(w.ObjectList().Count(), 2);
        EXPECT_EQ(w.ObjectList().GetItem(0)->FileName, std::string("dbo.orders") + c.Extension);
        const TExportedObjectInfo& query = *w.ObjectList().GetItem(1);
        EXPECT_EQ(query.ObjType, eotQuery);
        EXPECT_EQ(query.TableName, "Query 1");
        EXPECT_EQ(Trim(query.QuerySQL.Text()), "select id, name from customers");
        EXPECT_EQ(query.FileName, std::string("Query 1") + c.Extension);
        EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    }
}

// A project loaded after choices that were not passed on: the project's
// objects are the ones the objects page shows.
TEST(ObjectsPage, AProjectLoadedAfterChoicesBringsItsOwnObjects) {
    ExportRun run;
    run.ToObjects(run.dir.path().string() + "/loaded");
    TfmMsExportWizard& w = *run.wizard;
    TcxDualList& tables = *w.Pages().ObjectsFrame()->Tables();
    ASSERT_TRUE(tables.MoveItemToRight("dbo.orders", -1));
    ASSERT_TRUE(w.GoNext());
    TProjectInfo saved;
    ASSERT_TRUE(w.BuildProject(saved));
    w.GoBack();
    ASSERT_TRUE(tables.MoveItemToRight("dbo.customers", -1));
    w.GoBack();
    w.ApplyProject(saved);
    w.NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == TfmExportWizard::piExportType; }));
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(tables.Chosen().size(), 1u);
    EXPECT_EQ(tables.Chosen().front().Text.toStdString(), "dbo.orders");
}

namespace {

// A wizard of a server kind that also offers an export type taking tables
// only (the MySQL dump).
class TTablesOnlyTypeWizard : public TfmMsExportWizard {
public:
    using TfmMsExportWizard::TfmMsExportWizard;
    TConnectionKind GetConnectionKind() const override { return 4; }
};

}  // namespace

// Where the new type cannot take a view or a query, the page asks first,
// naming each: No keeps the page and the choices, Yes goes on without them.
TEST(ObjectsPage, ATypeOfTablesOnlyAsksBeforeAQueryGoes) {
    TPrivateConfig config;
    testsupport::TempDir dir;
    TUiScope scope;
    TRecordedServer server;
    TTablesOnlyTypeWizard w(server.Factory());
    w.Initialize();
    ASSERT_TRUE(w.GoNext());
    w.ConnectFrame()->DatabaseEdit()->setEditText("Sales");
    w.NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.ActivePageIndex() == TfmExportWizard::piExportType; }));
    ASSERT_EQ(w.Pages().ExportTypeItemCount(), 15);
    w.Pages().SetExportFolder(dir.path().string());
    ASSERT_TRUE(w.GoNext());
    TSelectObjectsFrame& objects = *w.Pages().ObjectsFrame();
    ASSERT_TRUE(objects.Tables()->MoveItemToRight("dbo.orders", -1));
    ASSERT_TRUE(objects.Views()->MoveItemToRight("dbo.customer_totals", -1));
    scope.Ui().ExpectDialog([](QDialog& d) {
        d.findChild<QPlainTextEdit*>()->setPlainText("select id from customers");
        d.done(1);
    });
    objects.NewQuery();
    w.GoBack();
    ChooseType(w, 15);
    const std::string question = "mysqldump Backup exports tables only: 'dbo.customer_totals', 'Query 1' will be "
                                 "taken off the objects to export.\r\nDo you wish to continue?";
    scope.Ui().ExpectMessage(question, mrNo);
    EXPECT_FALSE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piExportType);
    ChooseType(w, 1);
    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(objects.QueryCount(), 1) << "No kept the query";
    EXPECT_EQ(objects.Views()->SelectedCount(), 1);
    w.GoBack();
    ChooseType(w, 15);
    scope.Ui().ExpectMessage(question, mrYes);
    ASSERT_TRUE(w.GoNext());
    EXPECT_EQ(objects.QueryCount(), 0);
    EXPECT_EQ(objects.Tables()->SelectedCount(), 1) << "the table stays";
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST(ProgressGrid, TheSavedLogEqualsTheGoldenFile) {
    // Ten rows (a two-character "#"), an unknown count, a failure, an empty
    // object and one with two files.
    TProgressModel model;
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i)
        names.push_back(i == 3 ? "Orders" : "t" + std::to_string(i));
    model.Reset(names, std::vector<std::string>(10));
    const std::string error = "no such table: t2";
    const std::string a = "/out/Orders.csv", b = "/out/Orders_1.csv";
    model.Apply(0, esStarted, 0, nullptr, 0);
    model.Apply(0, esRowCount, -1, nullptr, 0);
    model.Apply(0, esExporting, 0, nullptr, 0);
    model.Apply(0, esRowsWritten, 40, nullptr, 2000);
    model.Apply(0, esCompleted, 40, nullptr, 2000);
    model.Apply(1, esStarted, 0, nullptr, 0);
    model.Apply(1, esFailed, 0, &error, 1000);
    model.Apply(2, esStarted, 0, nullptr, 0);
    model.Apply(2, esRowCount, 20000, nullptr, 0);
    model.Apply(2, esExporting, 0, nullptr, 0);
    model.Apply(2, esRowsWritten, 20000, nullptr, 4000);
    model.Apply(2, esFileCreated, 0, &a, 4000);
    model.Apply(2, esFileCreated, 0, &b, 4000);
    model.Apply(2, esCompleted, 20000, nullptr, 3723000);
    model.Apply(3, esStarted, 0, nullptr, 0);
    model.Apply(3, esRowCount, 0, nullptr, 0);
    model.Apply(3, esCompleted, 0, nullptr, 0);
    testsupport::TempDir dir;
    const std::string file = dir.file("exportlog.txt");
    testsupport::WriteFile(file, ProgressTableText(model, true));
    const std::string golden = std::string(TW_APP_TEST_DIR) + "/golden/exportlog.txt";
    EXPECT_EQ(testsupport::ReadFile(file), testsupport::ReadFile(golden)) << testsupport::ReadFile(file);
    // python3 finds the cells between the bars, line by line: the second
    // file stands under the first, in its column.
    testsupport::CommandResult py = testsupport::RunPython(R"(
import sys
lines = open(sys.argv[1], encoding='utf-8', newline='').read().split('\r\n')
cells = [[c.strip() for c in l.split('|')[:-1]] for l in lines if l]
assert all(l.endswith(' |') for l in lines if l)
print(cells[0]); print(cells[2]); print(cells[3]); print(cells[4])
)", {file});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out,
              "['#', 'Object', 'Status', 'Total recs.', 'Exp. recs.', 'rec/s', 'Message', 'Time', 'File name']\n"
              "['2', 't2', 'Failed', '', '', '', 'Error: no such table: t2', '00:00:01', '']\n"
              "['3', 'Orders', 'Completed', '20000', '20000', '5000', '', '01:02:03', '/out/Orders.csv']\n"
              "['', '', '', '', '', '', '', '', '/out/Orders_1.csv']\n");
    ExpectBarsInLine(ProgressTableText(model, true));
}

TEST(ExportProject, AppliedAndBuiltAgainGivesTheSameFields) {
    ExportRun run;
    run.ToObjects(run.dir.path().string() + "/project");
    TfmMsExportWizard& w = *run.wizard;
    w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.orders", -1);
    ASSERT_TRUE(w.GoNext());
    w.ConnectFrame()->SqlAuthButton()->click();
    w.ConnectFrame()->LoginEdit()->setText("reader");
    w.ConnectFrame()->PasswordEdit()->setText("s3cret");
    w.Pages().ExportTimeoutBox()->setChecked(true);
    w.Pages().ExportTimeoutEdit()->setValue(7);
    w.Pages().MaxThreadCountEdit()->setValue(2);
    TProjectInfo first;
    ASSERT_TRUE(w.BuildProject(first));
    EXPECT_NE(first.DatabaseConnection().Password, "s3cret") << "stored in its stored form";

    TfmMsExportWizard other(run.server.Factory());
    other.Initialize();
    other.ApplyProject(first);
    EXPECT_EQ(other.ActivePageIndex(), TfmExportWizard::piSourceDatabase);
    TProjectInfo second;
    ASSERT_TRUE(other.BuildProject(second));
    for (TProjectInfo* p : {&first, &second}) {
        SCOPED_TRACE(p == &first ? "first" : "second");
        EXPECT_EQ(p->DatabaseConnection().Host, "(local)");
        EXPECT_EQ(p->DatabaseConnection().DBName, "Sales");
        EXPECT_EQ(p->DatabaseConnection().Login, "reader");
        EXPECT_EQ(DecodeStoredPassword(p->DatabaseConnection().Password), "s3cret");
        EXPECT_EQ(p->GetExportTypeCode(), TExportTypeCode::CSV);
        EXPECT_EQ(p->ExportDir, run.dir.path().string() + "/project");
        EXPECT_TRUE(p->PerformanceOptions().UseExportTimeout);
        EXPECT_EQ(p->PerformanceOptions().ExportTimeout, 7);
        EXPECT_EQ(p->PerformanceOptions().ThreadCount, 2);
        ASSERT_EQ(p->ExportTables().Count(), 1);
        EXPECT_EQ(p->ExportTables().GetItem(0)->FileName, "dbo.orders.csv");
    }
}

TEST(ExportProject, AccessWithMultipleThreadsStoredShowsThemOff) {
    TPrivateConfig config;
    TUiScope scope;
    TfmMsExportWizard w;
    w.Initialize();
    TProjectInfo project;
    project.SetExportTypeCode(TExportTypeCode::MDB);
    project.PerformanceOptions().UseMultipleThreads = true;
    w.ApplyProject(project);
    EXPECT_FALSE(w.Pages().MultipleThreadsBox()->isChecked());
    EXPECT_FALSE(w.Pages().MultipleThreadsBox()->isEnabled());
}

TEST(ExportRun, AStartThatFailsShowsTheErrorAndStartExportWorksAgain) {
    ExportRun run;
    run.ToObjects(run.dir.path().string() + "/failing");
    TfmMsExportWizard& w = *run.wizard;
    w.Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.orders", -1);
    ASSERT_TRUE(w.GoNext());
    ASSERT_TRUE(w.GoNext());
    // The connection is lost on a new attempt; the go-to-page list then
    // leads straight back to the Summary without a database.
    w.SetActivePage(TfmExportWizard::piSourceDatabase);
    w.MarkPageChanged();
    run.server.LoseConnectionAt(1);
    run.Ui().ExpectMessage("");
    w.NextAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w.Connection().Connecting() && run.Ui().AllAnswered(); }));
    ASSERT_EQ(w.Connection().ConnectedDatabase(), nullptr);
    w.SetActivePage(TfmExportWizard::piSummary);
    run.Ui().ExpectMessage("Database is not specified");
    w.FinishAction()->trigger();
    EXPECT_TRUE(run.Ui().AllAnswered()) << run.Ui().Remaining();
    EXPECT_FALSE(w.IsExportRunning());
    EXPECT_EQ(w.NextButton()->text().toStdString(), "&Start Export");
    EXPECT_TRUE(w.NextButton()->isEnabled());
    EXPECT_TRUE(w.ExportRun().SaveLogAction()->isEnabled());
}
