// The wizard from the export type to the written files, one walk per output
// format: fields chosen and ordered on the fields page, options set on the
// options pages, and each file read by an independent reader and compared
// with python3's sqlite3 reading of the same columns in the chosen order.

#include "WalkSupport.h"

#include "app/DataFormatFrame.h"
#include "app/ExportOptionsFrames.h"
#include "app/ExportProgress.h"
#include "app/FileNameEdit.h"
#include "app/FileOptionsFrame.h"
#include "engine/BaseExportEngine.h"
#include "engine/ExportClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"
#include "support/CsvCompare.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>

namespace {

using namespace apptest;

testsupport::CommandResult RunTool(const std::vector<std::string>& argv) {
    return testsupport::RunPython(R"(
import subprocess, sys
r = subprocess.run(sys.argv[1:], capture_output=True, text=True)
sys.stdout.write(r.stdout); sys.stderr.write(r.stderr); sys.exit(r.returncode)
)",
                                  argv);
}

}  // namespace

TEST(ExportWalk, CsvWithTabCaptionsAnUncheckedAndAMovedFieldMatchesSqlite) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("csv");
    walk.ToObjects(TExportTypeCode::CSV, out);
    walk.ToFields({"dbo.customers", "dbo.orders"});
    TExportedFieldsFrame& fields = walk.Fields();
    fields.SelectObjects({"dbo.customers"});
    ASSERT_EQ(walk.FieldRows(), (std::vector<std::string>{"id", "name", "city", "active", "created", "credit"}));
    fields.FieldValue(walk.FieldRow("active"))->setCheckState(Qt::Unchecked);
    fields.FocusField(walk.FieldRow("city"));
    ASSERT_TRUE(fields.MoveUpAction()->isEnabled());
    fields.MoveUpAction()->trigger();
    // Another object and back: the order stays.
    fields.SelectObjects({"dbo.orders"});
    EXPECT_EQ(walk.FieldRows().front(), "id");
    fields.SelectObjects({"dbo.customers"});
    EXPECT_EQ(walk.FieldRows(), (std::vector<std::string>{"id", "city", "name", "active", "created", "credit"}));
    EXPECT_EQ(fields.FieldValue(walk.FieldRow("active"))->checkState(), Qt::Unchecked);

    ASSERT_TRUE(walk.wizard->GoNext());
    TExportTypeOptionsFrame& options = *walk.wizard->Pages().TypeOptionsFrame();
    options.CsvFieldDelimiter()->setEditText("TAB");
    EXPECT_TRUE(options.CsvColumnNames()->isChecked());
    walk.wizard->Pages().FormatFrame()->DateFormat()->setEditText("yyyy-mm-dd");
    walk.wizard->Pages().FormatFrame()->DecimalSymbol()->setCurrentText(".");
    walk.Run();

    testsupport::CsvComparison c;
    c.Database = walk.sample.path;
    c.Sql = "select id, city, name, created, credit from customers";
    c.File = out + "/dbo.customers.csv";
    c.Kinds = "int,memo,text,date,dec";  // city is TEXT: a null memo is written empty
    c.Delimiter = "\t";
    c.NullText = "NULL";
    c.AttachAsDbo = true;
    testsupport::CommandResult r = testsupport::CompareCsvWithSqlite(c);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The caption line names the fields in the chosen order.
    const std::string text = testsupport::ReadFile(c.File);
    EXPECT_EQ(text.substr(0, text.find('\r')), "\"id\"\t\"city\"\t\"name\"\t\"created\"\t\"credit\"");
}

TEST(ExportWalk, FixedWidthTextWithUserDefinedLayoutSlicesIntoTheRows) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("text");
    walk.ToObjects(TExportTypeCode::Text, out);
    walk.ToFields({"dbo.customers"});
    TExportedFieldsFrame& fields = walk.Fields();
    walk.KeepFields({"id", "name", "city"});
    fields.ValueItem(TExportedFieldsFrame::riAllowWidths)->setCheckState(Qt::Checked);
    const std::vector<std::pair<int, int>> layout{{1, 4}, {5, 30}, {35, 12}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(fields.FieldPosition(i), nullptr);
        fields.FieldPosition(i)->setData(layout[i].first, Qt::EditRole);
        fields.FieldWidth(i)->setData(layout[i].second, Qt::EditRole);
    }
    walk.Run();
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sqlite3, sys
lines = open(sys.argv[2], encoding='utf-8', newline='').read().split('\r\n')
assert lines[-1] == '', 'the last row ends with CR LF'
rows = lines[1:-1]
want = sqlite3.connect(sys.argv[1]).execute('select id, name, city from customers').fetchall()
got = [(l[0:4].strip(), l[4:34].strip(), l[34:46].strip()) for l in rows]
# city is TEXT, a memo: a null memo is written empty
exp = [tuple('' if v is None else str(v) for v in w) for w in want]
if got != exp:
    print(got); print(exp); sys.exit(1)
if lines[0][0:4].strip() != 'id' or lines[0][4:34].strip() != 'name':
    print('caption', repr(lines[0])); sys.exit(1)
)",
                                                          {walk.sample.path, out + "/dbo.customers.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ExportWalk, XmlInOneFileValidatesAgainstItsSchemaAndHoldsTheChosenColumns) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("xml");
    walk.ToObjects(TExportTypeCode::XML, out);
    walk.ToFields({"dbo.customers", "dbo.order_lines"});
    walk.Fields().SelectObjects({"dbo.customers"});
    walk.KeepFields({"id", "name", "city"});
    walk.Fields().SelectObjects({"dbo.order_lines"});
    walk.KeepFields({"order_id", "line_no", "product", "qty"});
    ASSERT_TRUE(walk.wizard->GoNext());
    TExportTypeOptionsFrame& options = *walk.wizard->Pages().TypeOptionsFrame();
    options.XmlOneFile()->setChecked(true);
    options.XmlFileName()->SetFileName(out + "/all.xml");
    options.XmlCreateXsd()->setChecked(true);
    walk.Run();
    testsupport::CommandResult lint =
        RunTool({"xmllint", "--noout", "--schema", out + "/all.xsd", out + "/all.xml"});
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sqlite3, sys, xml.etree.ElementTree as ET
db = sqlite3.connect(sys.argv[1])
root = ET.parse(sys.argv[2]).getroot()
tables = list(root)
assert len(tables) == 2, [t.tag for t in tables]
bad = []
for table, sql in zip(tables, ['select id, name, city from customers', 'select order_id, line_no, product, qty from order_lines']):
    cur = db.execute(sql)
    names = [d[0] for d in cur.description]
    want = cur.fetchall()
    rows = list(table)
    if len(rows) != len(want): bad.append('%s: %d rows' % (table.tag, len(rows)))
    for row, w in zip(rows, want):
        got = {c.tag: c.text or '' for c in row}
        if sorted(got) != sorted(n for n, v in zip(names, w) if v is not None): bad.append('columns %r' % sorted(got))
        for n, v in zip(names, w):
            if v is not None and got.get(n) != str(v): bad.append('%s %s: %r vs %r' % (table.tag, n, got.get(n), v))
print('\n'.join(bad)); sys.exit(1 if bad else 0)
)",
                                                          {walk.sample.path, out + "/all.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ExportWalk, AccessIntoOneFileReadsBackWithMdbExport) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::MDB, walk.dir.file("unused"));
    walk.ToFields({"dbo.customers", "dbo.order_lines"});
    walk.Fields().SelectObjects({"dbo.customers"});
    walk.KeepFields({"id", "name", "city"});
    walk.Fields().SelectObjects({"dbo.order_lines"});
    walk.KeepFields({"product", "line_no"});
    walk.Fields().FocusField(walk.FieldRow("product"));
    walk.Fields().MoveUpAction()->trigger();
    walk.Fields().MoveUpAction()->trigger();
    ASSERT_TRUE(walk.wizard->GoNext());
    TcxFilenameEdit* file = walk.wizard->Pages().TypeOptionsFrame()->AccessFileName();
    // Proposed from the work folder and the database name.
    EXPECT_EQ(file->FileName(), BuildFileName(walk.wizard->GetOptions()->WorkDirectory, "Sales.mdb"));
    const std::string mdb = walk.dir.file("sales.mdb");
    file->SetFileName(mdb);
    walk.Run();
    ASSERT_TRUE(std::filesystem::exists(mdb));
    const std::string customers = walk.wizard->ObjectList().GetItem(0)->DestTableName;
    const std::string lines = walk.wizard->ObjectList().GetItem(1)->DestTableName;
    testsupport::CommandResult r = testsupport::RunPython(R"(
import csv, io, sqlite3, subprocess, sys
db = sqlite3.connect(sys.argv[1])
bad = []
for table, sql in ((sys.argv[3], 'select id, name, city from customers'), (sys.argv[4], 'select product, line_no from order_lines')):
    text = subprocess.run(['mdb-export', sys.argv[2], table], capture_output=True, text=True, check=True).stdout
    rows = list(csv.reader(io.StringIO(text)))
    cur = db.execute(sql)
    names = [d[0] for d in cur.description]
    if rows[0] != names: bad.append('%s header %r' % (table, rows[0]))
    # mdbtools prints one "?" per UTF-16 unit of a character beyond the BMP.
    shown = lambda t: ''.join('??' if ord(ch) > 0xFFFF else ch for ch in t)
    want = [['' if v is None else shown(str(v)) for v in w] for w in cur.fetchall()]
    if rows[1:] != want: bad.append('%s rows %r vs %r' % (table, rows[1:], want))
print('\n'.join(bad)); sys.exit(1 if bad else 0)
)",
                                                          {walk.sample.path, mdb, customers, lines});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The database proposed on a fresh machine lies in a folder that is not
// there yet: leaving the options page asks for it as the export type page
// asks for the export folder. Cancel stays; No runs into the missing folder,
// where every object fails naming the file and the reason and no file is
// said to be written; Yes makes the folder and the database is written.
TEST(ExportWalk, AnAccessDatabaseInAMissingFolderIsOfferedItsFolder) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::MDB, walk.dir.file("unused"));
    walk.ToFields({"dbo.customers", "dbo.orders"});
    TfmMsExportWizard& w = *walk.wizard;
    ASSERT_TRUE(w.GoNext());
    const std::string folder = walk.dir.file("Documents/Tarnwick");
    const std::string mdb = folder + "/Sales.mdb";
    w.Pages().TypeOptionsFrame()->AccessFileName()->SetFileName(mdb);
    const std::string question = "Directory '" + folder + "' does not exist. Do you want to create it now?";

    walk.Ui().ExpectMessage(question, mrCancel);
    EXPECT_FALSE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piOptions);

    walk.Ui().ExpectMessage(question, mrNo);
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);
    walk.Ui().ExpectMessage("Data export process completed with error(s)!");
    walk.Ui().ExpectDialog([](QDialog& d) { d.done(0); });
    w.FinishAction()->trigger();
    ASSERT_TRUE(walk.Ui().AllAnswered()) << walk.Ui().Remaining();
    const std::vector<TScriptedUi::TCall>& calls = walk.Ui().Calls();
    const auto box = std::find_if(calls.rbegin(), calls.rend(), [](const TScriptedUi::TCall& c) {
        return c.Text.find("completed with error(s)") != std::string::npos;
    });
    ASSERT_NE(box, calls.rend());
    EXPECT_EQ(box->Text.find("File written"), std::string::npos) << box->Text;
    TProgressModel& grid = *w.ExportRun().ProgressModel();
    for (int i = 0; i < grid.Rows(); ++i) {
        EXPECT_EQ(grid.Row(i).StatusCode, esFailed);
        EXPECT_NE(grid.Row(i).Message.find(mdb), std::string::npos) << grid.Row(i).Message;
        EXPECT_NE(grid.Row(i).Message.find(SysErrorMessage(ENOENT)), std::string::npos) << grid.Row(i).Message;
    }
    EXPECT_FALSE(std::filesystem::exists(folder));

    w.GoBack();
    w.GoBack();
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piOptions);
    walk.Ui().ExpectMessage(question, mrYes);
    walk.Run();
    EXPECT_EQ(testsupport::Run({"mdb-tables", "-1", mdb}).out,
              w.ObjectList().GetItem(0)->DestTableName + "\n" + w.ObjectList().GetItem(1)->DestTableName + "\n");

    // A folder that cannot be made is named with the system's reason.
    testsupport::WriteFile(walk.dir.file("plain"), "x");
    w.GoBack();
    w.GoBack();
    w.Pages().TypeOptionsFrame()->AccessFileName()->SetFileName(walk.dir.file("plain/sub/Sales.mdb"));
    walk.Ui()
        .ExpectMessage("does not exist", mrYes)
        .ExpectMessage("Unable to create directory '" + walk.dir.file("plain/sub") + "'\r\n");
    EXPECT_FALSE(w.GoNext());
    ASSERT_TRUE(walk.Ui().AllAnswered()) << walk.Ui().Remaining();
}

// One XML file that cannot take its name when the run ends (a folder has
// it): the objects first reported completed end as failed, and the bar
// counts them so.
TEST(ExportWalk, ObjectsOfAOneFileRunWhoseFileIsNotWrittenEndAsFailed) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("xml");
    walk.ToObjects(TExportTypeCode::XML, out);
    walk.ToFields({"dbo.customers", "dbo.orders"});
    TfmMsExportWizard& w = *walk.wizard;
    ASSERT_TRUE(w.GoNext());
    TExportTypeOptionsFrame& options = *w.Pages().TypeOptionsFrame();
    options.XmlOneFile()->setChecked(true);
    options.XmlFileName()->SetFileName(out + "/all.xml");
    std::filesystem::create_directories(out + "/all.xml");
    ASSERT_TRUE(w.GoNext());
    walk.Ui().ExpectMessage("0 of 2 object(s) has been exported successfully.\r\n2 object(s) has been failed.");
    walk.Ui().ExpectDialog([](QDialog& d) { d.done(0); });
    w.FinishAction()->trigger();
    ASSERT_TRUE(walk.Ui().AllAnswered()) << walk.Ui().Remaining();
    TProgressModel& grid = *w.ExportRun().ProgressModel();
    for (int i = 0; i < grid.Rows(); ++i) {
        EXPECT_EQ(grid.Row(i).StatusCode, esFailed);
        EXPECT_NE(grid.Row(i).Message.find("The file '" + out + "/all.xml' was not written."), std::string::npos)
            << grid.Row(i).Message;
    }
    EXPECT_EQ(w.ExportRun().TotalProgress()->text().toStdString(), "Objects exported: 0 of 2, failed: 2");
    EXPECT_EQ(w.ExportRun().TotalProgress()->value(), 2);
    // "File name" names no file that was not written, on the page and in the
    // saved log (where the path stays in the messages, quoted).
    for (int i = 0; i < grid.Rows(); ++i)
        EXPECT_EQ(grid.Row(i).Files, "") << grid.Row(i).Name;
    const std::string log = walk.dir.file("log.txt");
    w.ExportRun().SaveLog(log);
    const std::string saved = testsupport::ReadFile(log);
    EXPECT_EQ(saved.find("all.xml |"), std::string::npos) << saved;
}

// A date template that puts a folder separator into the names is refused
// on Data Export Options, which shows the tab with the template, instead of
// failing every object at the end.
TEST(ExportWalk, ATemplateWithAFolderSeparatorIsRefusedOnTheOptionsPage) {
    const TFormatSettings program = UserFormatSettings();
    TFormatSettings slashes = program;
    slashes.DateSeparator = "/";
    SetUserFormatSettings(slashes);
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::CSV, walk.dir.file("out"));
    walk.ToFields({"dbo.customers"});
    TfmMsExportWizard& w = *walk.wizard;
    ASSERT_TRUE(w.GoNext());
    ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piOptions);
    TExportFileOptionsFrame& files = *w.Pages().FileOptionsFrame();
    files.AddDateBox()->setChecked(true);
    files.SetTemplate("{file_name} yyyy/MM/dd.{file_ext}");
    walk.Ui().ExpectMessage("which holds a folder separator (\"/\")");
    EXPECT_FALSE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piOptions);
    EXPECT_EQ(w.Pages().OptionsTabs()->currentWidget(), &files);
    files.SetTemplate("{file_name} yyyy-MM-dd.{file_ext}");
    EXPECT_TRUE(w.GoNext());
    EXPECT_EQ(w.ActivePageIndex(), TfmExportWizard::piSummary);
    EXPECT_TRUE(walk.Ui().AllAnswered()) << walk.Ui().Remaining();
    SetUserFormatSettings(program);
}

// Back and Next in any order, with another export type between, leave the
// Access options group as wide as its page: the database's path shows whole.
TEST(ExportWalk, TheAccessOptionsKeepTheirWidthWhateverThePageOrder) {
    TWizardWalk walk;
    walk.ToObjects(TExportTypeCode::MDB, walk.dir.file("unused"));
    walk.ToFields({"dbo.customers"});
    TfmMsExportWizard& w = *walk.wizard;
    ASSERT_TRUE(w.GoNext());
    TcxFilenameEdit* file = w.Pages().TypeOptionsFrame()->AccessFileName();
    auto expectWide = [&](const char* when) {
        QApplication::processEvents();
        ASSERT_EQ(w.ActivePageIndex(), TfmExportWizard::piOptions) << when;
        const QWidget* group = file->parentWidget();
        const QWidget* tab = w.Pages().OptionsTabs()->currentWidget();
        EXPECT_GE(group->width(), tab->width() - 40) << when << ": " << group->width() << " of " << tab->width();
        EXPECT_GE(file->width(), file->fontMetrics().horizontalAdvance(file->text())) << when;
    };
    expectWide("first visit");
    auto backToType = [&] {
        while (w.ActivePageIndex() != TfmExportWizard::piExportType)
            w.GoBack();
    };
    auto onToOptions = [&] {
        while (w.ActivePageIndex() != TfmExportWizard::piOptions)
            ASSERT_TRUE(w.GoNext());
    };
    backToType();
    onToOptions();
    expectWide("back to the export type and on");
    // A change on the export type page has it checked again, Access still.
    backToType();
    w.Pages().SetExportFolder(walk.dir.file("elsewhere"));
    onToOptions();
    expectWide("the export type page changed");
    backToType();
    ChooseExportType(w, walk.Ui(), TExportTypeCode::CSV, walk.dir.file("csv"));
    onToOptions();
    backToType();
    ChooseExportType(w, walk.Ui(), TExportTypeCode::MDB, walk.dir.file("csv"));
    onToOptions();
    expectWide("after CSV");
    w.GoBack();
    ASSERT_TRUE(w.GoNext());
    expectWide("back to the fields and on");
}

TEST(ExportWalk, HtmlTableReadsBackWithHtmlParser) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("html");
    walk.ToObjects(TExportTypeCode::HTML, out);
    walk.ToFields({"dbo.customers"});
    walk.KeepFields({"id", "name", "city"});
    walk.Run();
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sqlite3, sys
from html.parser import HTMLParser
class Rows(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = Rows(); p.feed(open(sys.argv[2], encoding='utf-8').read())
# city is TEXT, a memo: a null memo is written empty
want = [['id', 'name', 'city']] + [['' if v is None else str(v) for v in w] for w in
        sqlite3.connect(sys.argv[1]).execute('select id, name, city from customers')]
got = [[c.strip() for c in r] for r in p.rows]
if got != want:
    print(got); print(want); sys.exit(1)
)",
                                                          {walk.sample.path, out + "/dbo.customers.html"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ExportWalk, ExcelSheetReadsBackWithXlrd) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("xls");
    walk.ToObjects(TExportTypeCode::XLS, out);
    walk.ToFields({"dbo.customers"});
    walk.KeepFields({"id", "name", "city"});
    walk.Fields().FocusField(walk.FieldRow("name"));
    walk.Fields().MoveUpAction()->trigger();
    walk.Run();
    const TExportedObjectInfo& object = *walk.wizard->ObjectList().GetItem(0);
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sqlite3, sys, xlrd
sh = xlrd.open_workbook(sys.argv[2]).sheet_by_name(sys.argv[3])
got = [[str(int(c.value)) if c.ctype == xlrd.XL_CELL_NUMBER else c.value for c in sh.row(r)] for r in range(sh.nrows)]
want = [['name', 'id', 'city']] + [['' if v is None else str(v) for v in w] for w in
        sqlite3.connect(sys.argv[1]).execute('select name, id, city from customers')]
if got != want:
    print(got); print(want); sys.exit(1)
)",
                                                          {walk.sample.path, out + "/" + object.FileName,
                                                           object.DestTableName});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ExportWalk, DbfTableReadsBackWithDbfread) {
    TWizardWalk walk;
    const std::string out = walk.dir.file("dbf");
    walk.ToObjects(TExportTypeCode::DBF, out);
    walk.ToFields({"dbo.order_lines"});
    walk.KeepFields({"order_id", "line_no", "product", "qty"});
    walk.Fields().FocusField(walk.FieldRow("product"));
    walk.Fields().MoveUpAction()->trigger();
    walk.Run();
    const TExportedObjectInfo& object = *walk.wizard->ObjectList().GetItem(0);
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sqlite3, sys
from dbfread import DBF
table = DBF(sys.argv[2], encoding='cp1252')
got = [[str(v).strip() if v is not None else '' for v in rec.values()] for rec in table]
names = table.field_names
want = [['' if v is None else str(v) for v in w] for w in
        sqlite3.connect(sys.argv[1]).execute('select order_id, product, line_no, qty from order_lines')]
if names != ['ORDER_ID', 'PRODUCT', 'LINE_NO', 'QTY'] or got != want:
    print(names, got); print(want); sys.exit(1)
)",
                                                          {walk.sample.path, out + "/" + object.FileName});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

namespace {

// argv: format, file, database, sql. The first table (sheet) of the file as
// rows of texts, the caption row first, against python3's sqlite3 reading
// of the same columns: names for the captions (a caption may carry the
// table's name before a point), values as str(), NULL as the data formats'
// "NULL".
const char* const kOfficeCompare = R"PY(
import sqlite3, sys
fmt, path, db, sql = sys.argv[1:5]
def text(v, null=''):
    if v is None: return null
    if isinstance(v, float) and v.is_integer(): return str(int(v))
    return str(v)
if fmt == 'xlsx':
    import openpyxl
    # Not read_only: that mode sizes the sheet by its <dimension>, which the
    # streaming writer leaves at A1.
    sheet = openpyxl.load_workbook(path).worksheets[0]
    got = [[text(v) for v in row] for row in sheet.iter_rows(values_only=True)]
elif fmt == 'docx':
    import docx
    tables = docx.Document(path).tables
    assert len(tables) == 1, '%d tables' % len(tables)
    got = [[c.text for c in r.cells] for r in tables[0].rows]
else:
    from odf.opendocument import load
    from odf import table, teletype
    doc = load(path)
    body = doc.spreadsheet if fmt == 'ods' else doc.text
    t = body.getElementsByType(table.Table)[0]
    got = []
    for r in t.getElementsByType(table.TableRow):
        cells = []
        for c in r.getElementsByType(table.TableCell):
            repeat = int(c.getAttribute('numbercolumnsrepeated') or 1)
            cells += ['\n'.join(teletype.extractText(p) for p in c.childNodes)] * repeat
        got.append(cells)
cur = sqlite3.connect(db).execute(sql)
names = [d[0] for d in cur.description]
want = [[text(v, 'NULL') for v in w] for w in cur.fetchall()]
bad = []
head = got[0][:len(names)] if got else []
if len(head) != len(names) or any(not (h == n or h.endswith('.' + n)) for h, n in zip(head, names)):
    bad.append('captions %r vs %r' % (got[:1], names))
rows = [r[:len(names)] + [x for x in r[len(names):] if x] for r in got[1:]]
if rows != want:
    bad.append('rows %r\n  vs %r' % (rows, want))
print('\n'.join(bad)); sys.exit(1 if bad else 0)
)PY";

struct TOfficeWalk {
    TExportTypeCode Type;
    const char* Format;   // of the reader above
    const char* Table;    // the one object exported
    std::vector<std::string> Keep;
    const char* MoveUp;   // a kept field moved up once, or nullptr
    const char* Sql;      // python's reading in the chosen order
};

class OfficeExportWalk : public ::testing::TestWithParam<TOfficeWalk> {};

}  // namespace

TEST_P(OfficeExportWalk, TheFileReadsBackInTheChosenFieldOrder) {
    const TOfficeWalk& p = GetParam();
    TWizardWalk walk;
    const std::string out = walk.dir.file(p.Format);
    walk.ToObjects(p.Type, out);
    walk.ToFields({p.Table});
    walk.KeepFields(p.Keep);
    if (p.MoveUp) {
        walk.Fields().FocusField(walk.FieldRow(p.MoveUp));
        ASSERT_TRUE(walk.Fields().MoveUpAction()->isEnabled());
        walk.Fields().MoveUpAction()->trigger();
    }
    walk.Run();
    const TExportedObjectInfo& object = *walk.wizard->ObjectList().GetItem(0);
    const std::string file = out + "/" + object.FileName;
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    testsupport::CommandResult r =
        testsupport::RunPython(kOfficeCompare, {p.Format, file, walk.sample.path, p.Sql});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    ExportWalk, OfficeExportWalk,
    ::testing::Values(
        TOfficeWalk{TExportTypeCode::XLSX, "xlsx", "dbo.customers", {"id", "name", "city"}, "name",
                    "select name, id, city from customers"},
        TOfficeWalk{TExportTypeCode::ODS, "ods", "dbo.order_lines", {"order_id", "line_no", "product", "qty"},
                    "product", "select order_id, product, line_no, qty from order_lines"},
        TOfficeWalk{TExportTypeCode::ODT, "odt", "dbo.customers", {"id", "name", "city"}, "city",
                    "select id, city, name from customers"},
        TOfficeWalk{TExportTypeCode::DOCX, "docx", "dbo.order_lines", {"line_no", "product", "qty"}, nullptr,
                    "select line_no, product, qty from order_lines"}),
    [](const ::testing::TestParamInfo<TOfficeWalk>& info) { return std::string(info.param.Format); });
