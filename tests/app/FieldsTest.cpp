// The fields page: the first visit of an object, several objects at once,
// queries, BLOB fields, the grid's buttons and field actions, and the page
// check with its messages.

#include "WalkSupport.h"

#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "app/DataFormatFrame.h"
#include "app/ExportOptionsFrames.h"
#include "app/FileNameEdit.h"
#include "app/FileOptionsFrame.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include "platform/sys/StringList.h"
#include "support/SqliteCoreDatabase.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include <map>

namespace {

using namespace apptest;
using F = TExportedFieldsFrame;

// Answers the save dialog and notes where it was asked to start.
class TSaveDialogUi : public TScriptedUi {
public:
    // Set before the answer is looked at, so a cancelled dialog still records the name it was
    // opened on.
    std::string Proposed;
    // An empty optional plays the cancelled dialog: SaveFileName returns false and leaves the
    // caller's name as it was.
    std::optional<std::string> Answer;
    bool SaveFileName(QWidget*, const std::string&, const std::string&, std::string& fileName) override {
        Proposed = fileName;
        if (!Answer)
            return false;
        fileName = *Answer;
        return true;
    }
};

// The whole text becomes one entry; it is not split at line breaks.
TStringList Lines(const std::string& text) {
    TStringList list;
    list.Add(text);
    return list;
}

}  // namespace

// The expected fields are read straight from the database file by Python, independently of the
// wizard, and then compared with what the page puts into each object when it is selected.
TEST(Fields, TheFirstTextVisitExportsEveryFieldInTableOrderAtConsecutivePositions) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::Text, walk.dir.file("out"));
    walk.ToFields({"dbo.customers", "dbo.orders"});
    // The declared types as sqlite3 reports them, and the width each gets.
    testsupport::CommandResult py = testsupport::RunPython(R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for t in ('customers', 'orders'):
    for row in db.execute('PRAGMA table_info(%s)' % t):
        print('%s\t%s\t%s' % (t, row[1], row[2]))
)",
                                                           {walk.sample.path});
    // Everything below is built from this output, so a failed script ends the test here with its
    // error text.
    ASSERT_EQ(py.exitCode, 0) << py.err;
    // SQLite's INTEGER is a 64-bit integer to its ODBC driver.
    const std::map<std::string, int> widthOf{{"INTEGER", 21}, {"VARCHAR(40)", 40},   {"TEXT", 50},
                                             {"BOOLEAN", 5},  {"DATE", 10},          {"DECIMAL(12,2)", 21},
                                             {"DATETIME", 20}, {"NUMERIC(18,4)", 21}};
    // Keyed by the name the wizard uses, with "dbo." in front. Each vector keeps the column order
    // of table_info, which is the order the fields must have.
    std::map<std::string, std::vector<std::pair<std::string, int>>> expected;
    for (const QString& line : QString::fromStdString(py.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList cells = line.split('\t');
        // Stops on a declared type that has no entry in widthOf and names it; without this, the
        // at() call below would throw instead.
        ASSERT_TRUE(widthOf.count(cells[2].toStdString())) << cells[2].toStdString();
        expected["dbo." + cells[0].toStdString()].emplace_back(cells[1].toStdString(),
                                                               widthOf.at(cells[2].toStdString()));
    }
    // Two entries pinned by hand, so the comparison does not rest on the parsed output alone.
    // Indexes count from 0, so [1] is the second column.
    EXPECT_EQ(expected["dbo.customers"][1], (std::pair<std::string, int>{"name", 40}));
    EXPECT_EQ(expected["dbo.orders"][2], (std::pair<std::string, int>{"ordered", 20}));
    for (const char* table : {"dbo.customers", "dbo.orders"}) {
        SCOPED_TRACE(table);
        walk.Fields().SelectObjects({table});
        TExportedObjectInfo* object = walk.wizard->ObjectList().Find(table, eotTable);
        ASSERT_NE(object, nullptr);
        const auto& want = expected[table];
        ASSERT_EQ(object->Fields().Count(), static_cast<int>(want.size()));
        // Positions count from 1 and each field begins right after the one before: a field of
        // width 21 at position 1 puts the next one at 22.
        int position = 1;
        for (int i = 0; i < object->Fields().Count(); ++i) {
            const TExportFieldItem& item = *object->Fields().GetItem(i);
            EXPECT_EQ(item.FieldName, want[i].first);
            EXPECT_TRUE(item.Exported);
            EXPECT_EQ(item.TextStart, position) << item.FieldName;
            EXPECT_EQ(item.TextWidth, want[i].second) << item.FieldName;
            position += item.TextWidth;
            EXPECT_EQ(walk.Fields().FieldCaption(i)->text().toStdString(), want[i].first);
            EXPECT_EQ(walk.Fields().FieldValue(i)->checkState(), Qt::Checked);
        }
        EXPECT_EQ(walk.Fields().FieldPosition(0), nullptr) << "layout rows only with user-defined widths";
    }
    // Back to the first object: its items are reused, nothing is probed again.
    const int probes = walk.Fields().ProbeCount();
    walk.Fields().SelectObjects({"dbo.customers"});
    EXPECT_EQ(walk.Fields().ProbeCount(), probes);
    // One probe for each of the two tables in total, so neither entering the page nor coming back
    // to a table cost another.
    EXPECT_EQ(probes, 2);
}

TEST(Fields, TwoObjectsShowDifferingRowsEmptyAndAnEditChangesOnlyThatSetting) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::CSV, walk.dir.file("out"));
    walk.ToFields({"dbo.customers", "dbo.orders"});
    TExportedFieldsFrame& fields = walk.Fields();
    fields.SelectObjects({"dbo.customers", "dbo.orders"});
    EXPECT_EQ(fields.FieldRowCount(), 0) << "field rows only for one object";
    // An invalid variant marks a row whose objects disagree. That keeps it apart from an empty
    // string, which would be a value both objects share.
    EXPECT_FALSE(fields.ValueItem(F::riFileName)->data(Qt::EditRole).isValid()) << "names differ: empty";
    EXPECT_EQ(fields.ValueItem(F::riRecordsPerFile)->data(Qt::EditRole).toInt(), 10000) << "the same in both";
    // Edits the row while both objects are selected, so the value must reach both. The file name
    // row, which shows nothing at this point, must not be written back over the two names.
    fields.ValueItem(F::riDropFile)->setCheckState(Qt::Checked);
    for (const char* table : {"dbo.customers", "dbo.orders"}) {
        const TExportedObjectInfo* object = walk.wizard->ObjectList().Find(table, eotTable);
        EXPECT_TRUE(object->DropExistingFile) << table;
        EXPECT_EQ(object->FileName, std::string(table) + ".csv") << "kept";
    }
    // A filter of one line with trailing blanks, from the plain dialog.
    fields.SelectObjects({"dbo.orders"});
    walk.Ui().ExpectDialog([](QDialog& d) {
        d.findChild<QPlainTextEdit*>("meSqlText")->setPlainText("total > 100 \n ");
        d.done(QDialog::Accepted);
    });
    // Opens the dialog queued above, which therefore has to be queued first. The text comes back
    // without its trailing blanks and line break, "total > 100 \n " being stored as "total > 100",
    // and only the selected object receives it.
    fields.EditFilter();
    EXPECT_EQ(walk.wizard->ObjectList().Find("dbo.orders", eotTable)->FilterSql, "total > 100");
    EXPECT_EQ(walk.wizard->ObjectList().Find("dbo.customers", eotTable)->FilterSql, "");
}

TEST(Fields, QueriesShowNoRowsForCsvAndReadOnlyProbedRowsForText) {
    struct Case {
        TExportTypeCode Type;
        std::string Sql;
        std::vector<std::string> Rows;
    };
    const std::vector<Case> cases{
        {TExportTypeCode::CSV, "select id, name, city from customers where id > 2 order by name", {}},
        {TExportTypeCode::Text, "select id, name, city from customers where id > 2 order by name",
         {"id", "name", "city"}},
        // The last WHERE stands in the sub-query: the probe cannot open.
        {TExportTypeCode::Text, "select id from customers where id in (select customer_id from orders where total > 1)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        // Each case gets its own wizard, so no query or field list carries over from the case
        // before.
        TWizardWalk walk;
        walk.ToObjects(c.Type, walk.dir.file("out"));
        walk.wizard->Pages().ObjectsFrame()->AddQueryNode("Query 1", Lines(c.Sql), {});
        ASSERT_TRUE(walk.wizard->GoNext());
        walk.Fields().SelectObjects({"Query 1"});
        // A null item means the row does not exist at all, as opposed to being shown empty or
        // disabled.
        EXPECT_EQ(walk.Fields().CaptionItem(F::riDataCategory), nullptr) << "no filter or sorting for a query";
        EXPECT_EQ(walk.FieldRows(), c.Rows);
        // Runs only where rows are expected. The fields of a query can be seen but not switched
        // off one by one.
        for (int i = 0; i < walk.Fields().FieldRowCount(); ++i)
            EXPECT_FALSE(walk.Fields().FieldValue(i)->isEnabled());
    }
}

// The probe keeps the text before the last WHERE and adds " where 1=0", so it yields the columns
// without any rows. The blank before the cut stays, hence the two spaces in most expected texts.
// An ORDER BY after the cut goes too. The third case shows that the keyword is found in any letter
// case but not inside a string or a comment. The fourth cuts within the sub-query and leaves its
// parenthesis open, which is why the matching query in the test above gets no rows.
TEST(Fields, QueryProbesCutAtTheLastWhere) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"select a from t where x = 1 order by a", "select a from t  where 1=0"},
        {"select a from t", "select a from t where 1=0"},
        {"select a from t WHERE x = 'where' -- where", "select a from t  where 1=0"},
        {"select a from t where b in (select c from u where d = 1)", "select a from t where b in (select c from u  where 1=0"},
    };
    for (const auto& [sql, probe] : cases)
        EXPECT_EQ(QueryProbeSQL(sql), probe) << sql;
}

TEST(Fields, BlobExportOffersOnlyLargeObjectColumns) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::BlobFiles, walk.dir.file("out"));
    walk.ToFields({"dbo.order_lines", "dbo.customers"});
    walk.Fields().SelectObjects({"dbo.order_lines"});
    // Must hold before the caption is dereferenced below; the category row stays even without
    // fields, because it carries the notice.
    ASSERT_NE(walk.Fields().CaptionItem(F::riFieldsCategory), nullptr);
    EXPECT_EQ(walk.Fields().CaptionItem(F::riFieldsCategory)->text().toStdString(),
              "There are no BLOB fields in the object");
    EXPECT_EQ(walk.Fields().FieldRowCount(), 0);
    // The directory row does not depend on there being a BLOB field.
    EXPECT_NE(walk.Fields().ValueItem(F::riDirectory), nullptr);
    walk.Fields().SelectObjects({"dbo.customers"});
    EXPECT_EQ(walk.FieldRows(), std::vector<std::string>{"city"});
    // The object's own list holds just the one field, so the other columns are left out of the
    // data and not merely hidden in the grid.
    EXPECT_EQ(walk.wizard->ObjectList().Find("dbo.customers", eotTable)->Fields().Count(), 1);
}

// The columns start as order_id, line_no, product, qty, price. The steps below change order and
// checks through the actions alone, and the result is read from the object, not from the grid.
TEST(Fields, MovesChecksAndResetFollowTheFocusedFieldRow) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::CSV, walk.dir.file("out"));
    walk.ToFields({"dbo.order_lines"});
    TExportedFieldsFrame& fields = walk.Fields();
    fields.Grid()->setCurrentIndex(fields.CaptionItem(F::riFileName)->index());
    EXPECT_FALSE(fields.CheckAllAction()->isEnabled()) << "not on a field row";
    fields.FocusField(0);
    // The first field has nothing above it to change places with; the last one, checked further
    // down, has nothing below.
    EXPECT_FALSE(fields.MoveUpAction()->isEnabled());
    EXPECT_TRUE(fields.MoveDownAction()->isEnabled());
    fields.FocusField(fields.FieldRowCount() - 1);
    EXPECT_FALSE(fields.MoveDownAction()->isEnabled());
    // The focus is on price, the last row, so it changes places with qty and the order becomes
    // order_id, line_no, product, price, qty.
    fields.MoveUpAction()->trigger();
    fields.UncheckAllAction()->trigger();
    fields.FieldValue(0)->setCheckState(Qt::Checked);
    // Only the first row was checked, so inverting leaves order_id off and the other four on.
    fields.InvertAction()->trigger();
    // Read again through the same reference after the reset, so the reset has to refill this list.
    const TExportFieldList& items = walk.wizard->ObjectList().GetItem(0)->Fields();
    std::vector<std::pair<std::string, bool>> got;
    for (int i = 0; i < items.Count(); ++i)
        got.emplace_back(items.GetItem(i)->FieldName, items.GetItem(i)->Exported);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                       {"order_id", false}, {"line_no", true}, {"product", true}, {"price", true}, {"qty", true}}));
    // The question is queued before the action is triggered, because the action asks it at once.
    walk.Ui().ExpectMessage("Do you wish to restore the original fields order?", mrYes);
    fields.ResetAction()->trigger();
    EXPECT_EQ(walk.FieldRows(), (std::vector<std::string>{"order_id", "line_no", "product", "qty", "price"}));
    // The reset brings back the checks as well as the order: order_id was off after the inversion.
    EXPECT_EQ(items.GetItem(0)->Exported, true);
}

TEST(Fields, TheFileNameButtonKeepsABareNameInsideTheExportFolder) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("out");
    walk.ToObjects(TExportTypeCode::CSV, out);
    walk.ToFields({"dbo.orders"});
    TSaveDialogUi ui;
    // Puts the scripted save dialog in place of the walk's services and keeps the old pointer. It
    // has to go back before the end of the test, since ui is a local that is destroyed before
    // walk.
    IUiServices* old = SetUiServices(&ui);
    ui.Answer = out + "/renamed.csv";
    walk.Fields().EditFileName();
    // The stored name is bare, so the dialog is given the export folder joined with it.
    EXPECT_EQ(ui.Proposed, out + "/dbo.orders.csv");
    EXPECT_EQ(walk.wizard->ObjectList().GetItem(0)->FileName, "renamed.csv");
    // A file outside the export folder cannot be reduced to a bare name, so its full path is
    // stored.
    ui.Answer = "/elsewhere/x.csv";
    walk.Fields().EditFileName();
    EXPECT_EQ(walk.wizard->ObjectList().GetItem(0)->FileName, "/elsewhere/x.csv");
    ui.Answer.reset();
    walk.Fields().EditFileName();
    EXPECT_EQ(walk.wizard->ObjectList().GetItem(0)->FileName, "/elsewhere/x.csv") << "cancel keeps it";
    // The row's own editor: a typed name goes in when the edit ends, and
    // its button opens the dialog on that name.
    QTreeView* grid = walk.Fields().Grid();
    const QModelIndex cell = walk.Fields().ValueItem(F::riFileName)->index();
    grid->setCurrentIndex(cell);
    // The line edit exists only while the cell is being edited, so it can be looked up only after
    // this call.
    grid->edit(cell);
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("typed.csv");
    ui.Answer = out + "/chosen.csv";
    QAction* button = editor->findChild<QAction*>("gridButton");
    ASSERT_NE(button, nullptr);
    // The dialog must start from typed.csv and not from /elsewhere/x.csv, the name stored until
    // now, so the button has to take up the typed text before it asks.
    button->trigger();
    EXPECT_EQ(ui.Proposed, out + "/typed.csv");
    EXPECT_EQ(walk.wizard->ObjectList().GetItem(0)->FileName, "chosen.csv");
    SetUiServices(old);
}

namespace {

// One faulty or correct object and the message its check must give. The fields are filled by
// position in the list below, so their order matters.
struct CheckCase {
    TExportTypeCode Type;
    std::string FileName, DestName;
    // At most two entries, because the test has names for two fields only. An empty list leaves
    // the object without fields.
    std::vector<std::pair<int, int>> Layout;  // start/width of fields a, b
    std::string Message;                      // empty: passes
};

class FieldsCheck : public ::testing::TestWithParam<CheckCase> {};

}  // namespace

// The faulty object comes second, after one that passes for every type used here. The check
// therefore has to go on past a good object and must select the one that fails.
TEST_P(FieldsCheck, StopsAtTheFirstFaultWithItsMessage) {
    const CheckCase& c = GetParam();
    TUiScope scope;
    TExportObjectList list;
    TExportedObjectInfo& first = *list.Add();
    // This object has no fields at all, and the passing cases show that an empty field list alone
    // brings up no question.
    first.TableName = "ok";
    first.FileName = "ok.out";
    first.DestTableName = "ok";
    TExportedObjectInfo& o = *list.Add();
    o.TableName = "t";
    o.FileName = c.FileName;
    o.DestTableName = c.DestName;
    // Switches on the user-defined widths, the setting under which the layout belongs to the user.
    o.TextAllowUserDefinedWidths = true;
    const char* names[] = {"a", "b"};
    for (size_t i = 0; i < c.Layout.size(); ++i) {
        TExportFieldItem& f = *o.Fields().Add();
        f.FieldName = names[i];
        f.Exported = true;
        f.TextStart = c.Layout[i].first;
        f.TextWidth = c.Layout[i].second;
    }
    TExportedFieldsFrame frame;
    frame.SetExportType(c.Type);
    frame.LoadObjects(list);
    // A passing case queues nothing, since no message is due.
    if (!c.Message.empty())
        scope.Ui().ExpectMessage(c.Message);
    EXPECT_EQ(frame.Validate(), c.Message.empty());
    // Catches a check that fails without showing its message; the return value alone would not
    // tell.
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    if (!c.Message.empty()) {
        ASSERT_EQ(frame.ObjectTree()->selectedItems().size(), 1);
        EXPECT_EQ(frame.ObjectTree()->selectedItems()[0]->text(0).toStdString(), "t") << "the failing object";
    }
}

// Field a at 1 with width 10 fills positions 1 to 10, so b must start at 11: 12 leaves a gap and
// 10 overlaps. The first field must start at 1, so a start of 2 is a gap too. The destination name
// serves as the sheet name for XLS and as the table name for MDB, and the MDB case has no file
// name either, yet the message is about the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldsCheck,
    ::testing::Values(CheckCase{TExportTypeCode::Text, "t.txt", "", {{1, 10}, {11, 5}}, ""},
                      CheckCase{TExportTypeCode::Text, "t.txt", "", {{1, 10}, {12, 5}},
                                "There is a gap between fields 'a' and 'b'."},
                      CheckCase{TExportTypeCode::Text, "t.txt", "", {{1, 10}, {10, 5}},
                                "Field 'b' overlaps with previous field 'a'."},
                      CheckCase{TExportTypeCode::Text, "t.txt", "", {{2, 10}}, "There is a gap before field 'a'."},
                      CheckCase{TExportTypeCode::Text, "t.txt", "", {{1, 0}}, "Both position and width must be > 0"},
                      CheckCase{TExportTypeCode::CSV, "", "", {}, "Destination file name is empty."},
                      CheckCase{TExportTypeCode::XLS, "t.xls", "", {}, "Sheet name is empty."},
                      CheckCase{TExportTypeCode::MDB, "", "", {}, "Destination table name is empty."},
                      // Layout is checked for the text type only.
                      CheckCase{TExportTypeCode::CSV, "t.csv", "", {{1, 10}, {10, 5}}, ""}));

TEST(FieldsCheck, NoExportedFieldAsksAndYesGoesOn) {
    TUiScope scope;
    TExportObjectList list;
    TExportedObjectInfo& o = *list.Add();
    o.TableName = "dbo.t";
    o.FileName = "t.csv";
    // Exported is left at its default, which the check treats as not exported. There is a field to
    // choose, then, but none chosen, unlike an object with an empty list.
    o.Fields().Add()->FieldName = "a";
    TExportedFieldsFrame frame;
    frame.SetExportType(TExportTypeCode::CSV);
    frame.LoadObjects(list);
    // No makes the check fail. The same unchanged list passes below once the answer is Yes, so the
    // outcome rests on the answer alone.
    scope.Ui().ExpectMessage("Exported fields are not defined for the table 'dbo.t'.", mrNo);
    EXPECT_FALSE(frame.Validate());
    scope.Ui().ExpectMessage("Do you wish to continue?", mrYes);
    EXPECT_TRUE(frame.Validate());
}

// The names hold a bracket, a quote, blanks, letters outside ASCII and a semicolon. Any of them
// would break the probe if it were put in unquoted.
TEST(Fields, OddColumnNamesAreQuotedIntoTheProbeThatSqliteRuns) {
    testsupport::TempDir dir;
    const std::string file = dir.file("odd.db");
    testsupport::RunPython(R"(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute('CREATE TABLE "we[ird] tåble" ("a""b" INTEGER, "c]d" VARCHAR(12), "ü ö" DATE, "x;y" TEXT)')
c.commit()
)",
                           {file});
    testsupport::TSqliteCoreDatabase database;
    database.SetName(file);
    ASSERT_TRUE(database.Connect());
    // The table list is filled by this call, so it comes before the count and the lookup.
    database.Tables().RefreshNames();
    ASSERT_EQ(database.Tables().Count(), 1);
    TCoreNamedItem& table = *database.Tables().GetItem(0);
    TExportObjectList list;
    TExportedObjectInfo& object = *list.Add();
    object.TableName = table.Name;
    // Links the export object to the table in the database, beside the plain name.
    object.Data = table.ObjectId;
    object.FileName = "odd.txt";
    TUiScope scope;
    TExportedFieldsFrame frame;
    frame.SetDatabase(&database);
    frame.SetExportType(TExportTypeCode::Text);
    // Loading is enough to visit the object: the test selects nothing, yet one probe has run
    // afterwards.
    frame.LoadObjects(list);
    EXPECT_EQ(frame.ProbeCount(), 1);
    std::vector<std::pair<std::string, int>> got;
    for (int i = 0; i < object.Fields().Count(); ++i)
        got.emplace_back(object.Fields().GetItem(i)->FieldName, object.Fields().GetItem(i)->TextWidth);
    // The doubled quote in the SQL stands for a single one in the name. The widths follow the
    // declared types: 21 for INTEGER, 12 from VARCHAR(12), 10 for DATE and 50 for TEXT.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"a\"b", 21}, {"c]d", 12}, {"ü ö", 10}, {"x;y", 50}}));
    // The three fields before it fill positions 1 to 43, so the fourth starts at 44.
    EXPECT_EQ(object.Fields().GetItem(3)->TextStart, 21 + 12 + 10 + 1);
}

TEST(Fields, TheWizardStaysOnAPageWhoseCheckFails) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::MDB, walk.dir.file("unused"));
    walk.ToFields({"dbo.orders"});
    // Clears the name through the model, in the role an editor in the grid would use.
    walk.Fields().ValueItem(F::riDestName)->setData(QString(), Qt::EditRole);
    walk.Ui().ExpectMessage("Destination table name is empty.");
    EXPECT_FALSE(walk.wizard->GoNext());
    EXPECT_EQ(walk.wizard->ActivePageIndex(), TfmExportWizard::piExportedFields);
    // With the name filled in again the same step succeeds, so the failed check left nothing
    // behind that blocks the page.
    walk.Fields().ValueItem(F::riDestName)->setData(QString("orders"), Qt::EditRole);
    ASSERT_TRUE(walk.wizard->GoNext());
    // The next page is held back in the same way by its own check, here for the file name of the
    // Access export.
    walk.wizard->Pages().TypeOptionsFrame()->AccessFileName()->SetFileName("");
    walk.Ui().ExpectMessage("Export file name is empty! Please specify the file name.");
    EXPECT_FALSE(walk.wizard->GoNext());
    EXPECT_EQ(walk.wizard->ActivePageIndex(), TfmExportWizard::piOptions);
    EXPECT_TRUE(walk.Ui().AllAnswered()) << walk.Ui().Remaining();
}

// A round trip: settings made on the pages go into a project, through a file and into a second
// wizard, whose own project must give the same text. The settings are changed beforehand so that a
// value lost on the way can show up as a difference.
TEST(Fields, ABuiltProjectAppliedToAFreshWizardBuildsTheSameProject) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::CSV, walk.dir.file("out"));
    walk.ToFields({"dbo.customers"});
    walk.KeepFields({"id", "name"});
    ASSERT_TRUE(walk.wizard->GoNext());
    TfmMsExportWizard& w = *walk.wizard;
    w.Pages().TypeOptionsFrame()->CsvFieldDelimiter()->setEditText("|");
    w.Pages().TypeOptionsFrame()->CsvColumnNames()->setChecked(false);
    w.Pages().FormatFrame()->NullValue()->setText("(none)");
    w.Pages().FormatFrame()->DigitGroupingSymbol()->setCurrentText("SPACE");
    w.Pages().FileOptionsFrame()->AddDateBox()->setChecked(true);
    w.Pages().FileOptionsFrame()->SetTemplate("{file_name}yyyyMMdd.{file_ext}");
    w.Pages().FileOptionsFrame()->DeleteExistingBox()->setChecked(true);
    TProjectInfo first;
    ASSERT_TRUE(w.BuildProject(first));
    const std::string file1 = walk.dir.file("first.xml");
    first.SaveToFile(file1);

    // Initialized but not walked through its pages, so the objects and settings it ends up with
    // come from the project applied below.
    TfmMsExportWizard fresh(walk.server.Factory());
    fresh.Initialize();
    TProjectInfo loaded;
    loaded.LoadFromFile(file1);
    fresh.ApplyProject(loaded);
    // A few settings are checked on the pages themselves, since comparing the files alone would
    // not show that the controls were filled.
    EXPECT_EQ(fresh.Pages().TypeOptionsFrame()->CsvFieldDelimiter()->currentText().toStdString(), "|");
    EXPECT_FALSE(fresh.Pages().TypeOptionsFrame()->CsvColumnNames()->isChecked());
    EXPECT_EQ(fresh.Pages().FormatFrame()->DigitGroupingSymbol()->currentText().toStdString(), "SPACE");
    TProjectInfo second;
    ASSERT_TRUE(fresh.BuildProject(second));
    const std::string file2 = walk.dir.file("second.xml");
    second.SaveToFile(file2);
    // The objects, the writer settings and the file options; the isolation
    // levels come from a connection, which the fresh wizard has not made.
    auto part = [](const std::string& text) {
        // Joins two stretches: from <ExportTables> up to <PerformanceOptions>, and from
        // <ExportType> to the end. What stands between them is left out. This relies on the three
        // tags coming in that order in the file.
        const size_t performance = text.find("<PerformanceOptions>");
        return text.substr(text.find("<ExportTables>"), performance - text.find("<ExportTables>")) +
               text.substr(text.find("<ExportType>"));
    };
    // Compares plain text, so the order of the elements and their formatting have to match as well
    // as the values.
    EXPECT_EQ(part(testsupport::ReadFile(file1)), part(testsupport::ReadFile(file2)));
}
