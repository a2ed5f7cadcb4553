// The data preview over the sample SQLite database (compared with python3's
// sqlite3), and the order builder over a small table, down to an export
// whose rows come in the order python3's sqlite3 gives.

#include "AppTestSupport.h"

#include "app/FieldsFrame.h"
#include "app/OrderBuilderF.h"
#include "ui/SQLEditFm.h"
#include "ui/SimpleDataFm.h"
#include "app/cxDualList.h"
#include "engine/BaseExportEngine.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExportClasses.h"
#include "engine/ProjectClasses.h"
#include "support/CsvCompare.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"
#include "platform/sys/BackgroundThreads.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using apptest::TUiScope;

namespace {

// One value as text, the same way the python side writes it.
std::string Canonical(const QVariant& v) {
    // Checked ahead of the switch because a null variant can still carry a type: a null QString
    // would otherwise come out as empty text and could not be told from a real empty string.
    // Python's side writes NULL for None.
    if (!v.isValid() || v.isNull())
        return "NULL";
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::Double:
        // Fifteen significant digits, the same as '%.15g' in the script, so both sides round alike
        // and 0.5 reads "0.5" on each.
        return QString::number(v.toDouble(), 'g', 15).toStdString();
    case QMetaType::QDate:
        return v.toDate().toString("yyyy-MM-dd").toStdString();
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // Milliseconds are written only when there are some. The script prints the stored text as
        // it stands, so 13:45:30 must not turn into 13:45:30.000 here. Date-times below follow the
        // same rule.
        return t.toString(t.msec() ? "HH:mm:ss.zzz" : "HH:mm:ss").toStdString();
    }
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        return d.toString(d.time().msec() ? "yyyy-MM-dd HH:mm:ss.zzz" : "yyyy-MM-dd HH:mm:ss").toStdString();
    }
    case QMetaType::QByteArray:
        // toHex gives lower-case digits, as Python's bytes.hex() does. The x in front also sets an
        // empty blob, "x", apart from an empty text.
        return "x" + v.toByteArray().toHex().toStdString();
    default:
        return v.toString().toStdString();
    }
}

// Takes the database file, the statement and a comma-separated kind for each column. zip stops at
// the shorter list, so a kind too few would silently drop the last column. A datetime stored as a
// bare date gets midnight added, because Canonical writes a QDateTime with its time. Line ends
// inside values become the two characters \n or \r, which keeps one row on one output line.
const char* const kPythonRows = R"(
import sqlite3, sys, math
con = sqlite3.connect(sys.argv[1])
kinds = sys.argv[3].split(',')
def text(kind, v):
    if v is None: return 'NULL'
    if kind == 'float': return '%.15g' % float(v)
    if kind == 'dec': return '%.15g' % float(v)
    if kind == 'blob': return 'x' + bytes(v).hex()
    if kind == 'datetime' and len(str(v)) == 10: return str(v) + ' 00:00:00'
    return str(v)
for row in con.execute(sys.argv[2]):
    print('\t'.join(text(k, v) for k, v in zip(kinds, row)).replace('\n', '\\n').replace('\r', '\\r'))
)";

std::vector<std::string> PythonRows(const std::string& db, const std::string& sql, const std::string& kinds) {
    const testsupport::CommandResult r = testsupport::RunPython(kPythonRows, {db, sql, kinds});
    std::vector<std::string> rows;
    size_t start = 0;
    // Each row ends with the line end print adds, so cutting at line ends loses nothing. Text
    // after the last one would be dropped.
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(r.out.substr(start, end - start));
    return rows;
}

// Covers only the rows the model holds at the moment, so a test that wants the whole result has to
// fetch to the end first. kinds is indexed by column and needs an entry for each one.
std::vector<std::string> ModelRows(const TSimpleDataModel& model, const std::vector<std::string>& kinds) {
    std::vector<std::string> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        std::string line;
        for (int c = 0; c < model.columnCount(); ++c) {
            QVariant v = model.data(model.index(r, c), Qt::EditRole);
            // Decimals go through a double so that Canonical writes them as the script's float(v)
            // does: "1.50" becomes 1.5 on both sides. An invalid value is left alone, or NULL
            // would turn into 0.
            if (kinds[static_cast<size_t>(c)] == "dec" && v.isValid())
                v = v.toString().toDouble();
            std::string value = Canonical(v);
            // Escapes line ends the way the script does. One character becomes two, hence the step
            // of 2: in "a\nb" the line end at 1 is replaced and the search goes on at 3, the b.
            for (size_t i = 0; (i = value.find_first_of("\r\n", i)) != std::string::npos; i += 2)
                value.replace(i, 1, value[i] == '\n' ? "\\n" : "\\r");
            line += (c ? "\t" : "") + value;
        }
        rows.push_back(line);
    }
    return rows;
}

class Preview : public ::testing::Test {
protected:
    // The sample database is built once for the suite. googletest makes a new fixture object for
    // each test, which is why these two pointers are static while the connection and the frame are
    // ordinary members.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        db_ = new testsupport::SampleDatabase(testsupport::BuildSampleDatabase(*dir_));
    }
    static void TearDownTestSuite() {
        // The database goes before the directory it was built in.
        delete db_;
        delete dir_;
    }
    void SetUp() override {
        database_.SetName(db_->path);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // open connection.
        ASSERT_TRUE(database_.Connect());
        frame_.SetDatabase(&database_);
        frame_.resize(640, 400);
    }
    // Reads block by block until the model has no more to give. It would never return for a
    // statement without end, so such a test has to stop the reading itself.
    void FetchAll() {
        while (frame_.Model()->canFetchMore())
            frame_.Model()->fetchMore();
    }
    // The preview on a new bench_rows table of that many rows (sample_db.py),
    // shown; the database file.
    std::string UseBenchRows(int rows) {
        const std::string file = benchDir_.file("bench.db");
        // EXPECT instead of ASSERT, since the ASSERT macros return from the function without a
        // value and this one returns the file name. A failure is recorded and the test goes on.
        EXPECT_EQ(testsupport::Run({testsupport::Python(), std::string(TW_FIXTURES_DIR) + "/sample_db.py", file,
                                    "--bench-rows", std::to_string(rows)})
                      .exitCode,
                  0);
        bench_.SetName(file);
        EXPECT_TRUE(bench_.Connect());
        // Takes the place of the sample database that SetUp gave the frame.
        frame_.SetDatabase(&bench_);
        // Needed by the tests that look at isVisible() of the label and the button: a child of a
        // hidden window never counts as visible.
        frame_.show();
        return file;
    }

    inline static testsupport::TempDir* dir_ = nullptr;
    inline static testsupport::SampleDatabase* db_ = nullptr;
    // Members are destroyed from the last to the first, so the order here matters: the frame goes
    // before both databases it may have been given, and bench_ goes before the directory that
    // holds its file.
    testsupport::TSqliteCoreDatabase database_;
    testsupport::TempDir benchDir_;
    testsupport::TSqliteCoreDatabase bench_;
    TSimpleDataFrame frame_;
    TQueryParameters params_;
};

}  // namespace

TEST_F(Preview, AllTypesShowWhatPythonReadsWithoutAskingForParameters) {
    TUiScope scope;  // no parameters: nothing may be asked
    const std::string sql = "select * from all_types order by id";
    ASSERT_TRUE(frame_.Open(sql, params_));
    FetchAll();
    // The kinds follow the table's column order and have to agree with the string handed to Python
    // below. ModelRows looks only for "dec"; the script also treats float, blob and datetime
    // specially.
    const std::vector<std::string> kinds{"int",  "int",  "int",      "int",  "float", "float",
                                         "dec",  "dec",  "int",      "date", "time",  "datetime",
                                         "text", "text", "text",     "blob"};
    const std::vector<std::string> expected =
        PythonRows(db_->path, sql, "int,int,int,int,float,float,dec,dec,int,date,time,datetime,text,text,text,blob");
    // A fixed count, so that a script that failed and printed nothing cannot match an empty grid.
    ASSERT_EQ(expected.size(), 4u);
    const std::vector<std::string> shown = ModelRows(*frame_.Model(), kinds);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t r = 0; r < shown.size(); ++r)
        EXPECT_EQ(shown[r], expected[r]) << "row " << r + 1;

    // How the columns show their fields.
    const TSimpleDataModel& m = *frame_.Model();
    // Finds a column by its heading, so the checks below don't depend on positions. An unknown
    // heading gives -1, which makes an invalid index.
    auto column = [&](const char* name) {
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == name)
                return c;
        return -1;
    };
    EXPECT_EQ(m.ColumnEditor(column("i_big")), TSimpleDataModel::edSpin);
    EXPECT_EQ(m.ColumnEditor(column("b_bool")), TSimpleDataModel::edCheck);
    EXPECT_EQ(m.ColumnEditor(column("t_date")), TSimpleDataModel::edDate);
    EXPECT_EQ(m.ColumnEditor(column("t_datetime")), TSimpleDataModel::edDate);
    EXPECT_EQ(m.ColumnEditor(column("t_time")), TSimpleDataModel::edTime);
    EXPECT_EQ(m.ColumnEditor(column("bin")), TSimpleDataModel::edBlob);
    EXPECT_EQ(m.ColumnEditor(column("s_varchar")), TSimpleDataModel::edText);
    // The first row holds true and the second false, so both states are seen.
    EXPECT_EQ(m.data(m.index(0, column("b_bool")), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m.data(m.index(1, column("b_bool")), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(m.data(m.index(0, column("b_bool")), Qt::DisplayRole).isValid()) << "a check box, no text";
    EXPECT_EQ(m.data(m.index(0, column("bin"))).toString().toStdString(), "(BLOB)");
    EXPECT_FALSE(m.data(m.index(3, column("bin"))).isValid()) << "NULL shows nothing";
    EXPECT_EQ(m.data(m.index(0, column("t_time"))).toString().toStdString(), "13:45:30");
    // The expected text is made with the user's settings and not written out, so the check holds
    // whatever locale the tests run under.
    EXPECT_EQ(m.data(m.index(0, column("t_date"))).toString().toStdString(),
              DateToStr(EncodeDate(2024, 2, 29), UserFormatSettings()))
        << "the user's date format, as the exports write it";
    // The role's value can combine a horizontal and a vertical flag; the mask leaves the
    // horizontal one to compare.
    EXPECT_EQ(m.data(m.index(0, column("i_big")), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    // Two- and three-byte UTF-8 characters and an emoji, which takes a surrogate pair in a
    // QString: text has to survive the way from SQLite through Qt and back.
    EXPECT_EQ(m.data(m.index(1, column("s_varchar"))).toString().toStdString(), "Zoë 日本語 😀");
}

TEST_F(Preview, ParametersAreAskedAndCancelLeavesTheGridEmpty) {
    TUiScope scope;
    const std::string sql = "select id, name from customers where id > :minid order by id";
    // The answer is registered before Open, because Open shows the dialog and comes back only when
    // it is closed.
    scope.Ui().ExpectDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Query Parameters");
        d.done(QDialog::Rejected);
    });
    EXPECT_FALSE(frame_.Open(sql, params_));
    EXPECT_EQ(frame_.Model()->columnCount(), 0);
    EXPECT_EQ(frame_.Model()->rowCount(), 0);

    scope.Ui().ExpectDialog([](QDialog& d) {
        d.findChild<QCheckBox*>()->setChecked(false);
        // The edit's object name is "ed_" followed by the parameter's name, here :minid.
        d.findChild<QLineEdit*>("ed_minid")->setText("2");
        d.done(QDialog::Accepted);
    });
    ASSERT_TRUE(frame_.Open(sql, params_));
    FetchAll();
    ASSERT_EQ(frame_.Model()->rowCount(), 2);
    // The first id above 2 is 3, which shows that the typed value reached the statement.
    EXPECT_EQ(frame_.Model()->data(frame_.Model()->index(0, 0), Qt::EditRole).toLongLong(), 3);
    ASSERT_EQ(params_.Count(), 1);
    EXPECT_EQ(params_.GetItem(0)->Value, "2") << "kept for the next preview";

    // The next preview starts from the kept value.
    scope.Ui().ExpectDialog([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("ed_minid")->text().toStdString(), "2");
        d.done(QDialog::Accepted);
    });
    ASSERT_TRUE(frame_.Open(sql, params_));
}

TEST_F(Preview, ASecondStatementReplacesTheColumns) {
    TUiScope scope;
    ASSERT_TRUE(frame_.Open("select id as ID, name, city from customers", params_));
    EXPECT_EQ(frame_.Model()->columnCount(), 3);
    // Column names count positions from 0 and ignore the field, while the heading keeps the alias
    // as written in the statement: column 0 is grMainDBTableView_Column0 and its heading is ID.
    EXPECT_EQ(frame_.ColumnName(0).toStdString(), "grMainDBTableView_Column0");
    EXPECT_EQ(frame_.Model()->headerData(0, Qt::Horizontal).toString().toStdString(), "ID");
    EXPECT_EQ(frame_.ColumnName(2).toStdString(), "grMainDBTableView_Column2");
    // Opened without a Close in between: the three columns have to give way to the single new one.
    ASSERT_TRUE(frame_.Open("select name as n from customers where id = 4", params_));
    EXPECT_EQ(frame_.Model()->columnCount(), 1);
    EXPECT_EQ(frame_.Model()->rowCount(), 1);
    EXPECT_EQ(frame_.Model()->headerData(0, Qt::Horizontal).toString().toStdString(), "n");
    frame_.Close();
    EXPECT_EQ(frame_.Model()->columnCount(), 0);
}

TEST_F(Preview, AStatementTheServerRejectsReachesTheCallerAndLeavesTheGridEmpty) {
    TUiScope scope;
    // Fills the grid first, so the zero counts at the end show that the failed Open cleared it and
    // not that it had always been empty.
    ASSERT_TRUE(frame_.Open("select id from customers", params_));
    scope.Ui().ExpectMessage("no such table");
    bool opened = true;
    // Plays the part of a caller. The server's error leaves Open as an exception, and
    // ShowCurrentException has to run inside the handler, where there still is a current
    // exception. It shows the message expected above.
    try {
        opened = frame_.Open("select * from no_such_table", params_);
    } catch (...) {
        opened = false;
        ShowCurrentException();
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(frame_.Model()->columnCount(), 0);
    EXPECT_EQ(frame_.Model()->rowCount(), 0);
}

TEST_F(Preview, RowsAreReadInBlocksAsTheGridScrolls) {
    TUiScope scope;
    const std::string file = UseBenchRows(1000);
    ASSERT_TRUE(frame_.Open("select id, code, note from bench_rows order by id", params_));
    const int block = TSimpleDataModel::BlockRows;
    EXPECT_EQ(frame_.Model()->rowCount(), block) << "one block at opening";
    frame_.Grid()->scrollToBottom();
    // Lets events that the scrolling queued run before the rows are counted.
    QCoreApplication::processEvents();
    EXPECT_GE(frame_.Model()->rowCount(), 2 * block) << "scrolling fetches more";
    FetchAll();
    EXPECT_EQ(frame_.Model()->rowCount(), 1000);
    EXPECT_FALSE(frame_.Model()->canFetchMore());
    const std::vector<std::string> expected = PythonRows(file, "select id, code, note from bench_rows order by id",
                                                         "int,text,text");
    // Comparing whole rows, not only their number, would show a row lost, doubled or out of place
    // where two blocks meet.
    EXPECT_EQ(ModelRows(*frame_.Model(), {"int", "text", "text"}), expected);
    frame_.Close();
}

namespace {

// A database of the rows python3's sqlite3 writes with the statements.
struct TSmallDatabase {
    // The script finds an open connection named con. The commit at the end is needed, as Python's
    // sqlite3 opens a transaction for INSERT by itself and its rows would be lost when the process
    // ends. The checks are EXPECT because ASSERT cannot be used in a constructor.
    explicit TSmallDatabase(const std::string& script) {
        EXPECT_EQ(testsupport::RunPython("import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1])\n" + script +
                                             "\ncon.commit()\n",
                                         {dir.file("small.db")})
                      .exitCode,
                  0);
        database.SetName(dir.file("small.db"));
        EXPECT_TRUE(database.Connect());
    }
    // Declared before the connection, so it is destroyed after it and the file is there as long as
    // the connection is.
    testsupport::TempDir dir;
    testsupport::TSqliteCoreDatabase database;
};

// German conventions in Qt and in the program's own format settings, put
// back at the end. By default those the C library's de_DE gives.
struct TGermanLocale {
    // The initialisers copy both current settings before the body replaces them. Reading them any
    // later would save the German ones, and the destructor would put those back.
    explicit TGermanLocale(const TFormatSettings& german = Typical()) : qt(QLocale()), program(UserFormatSettings()) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SetUserFormatSettings(german);
    }
    // Both settings belong to the whole process, so later tests would run under German conventions
    // without this. The object has to stay alive while a test formats or reads values.
    ~TGermanLocale() {
        QLocale::setDefault(qt);
        SetUserFormatSettings(program);
    }
    static TFormatSettings Typical() {
        TFormatSettings german = TFormatSettings::Default();
        german.DateSeparator = ".";
        // The slash stands for DateSeparator and is not printed as such: with "." the 29th of
        // February 2024 comes out as 29.02.2024.
        german.ShortDateFormat = "dd/mm/yyyy";
        german.DecimalSeparator = ",";
        german.ThousandSeparator = ".";
        return german;
    }
    QLocale qt;
    TFormatSettings program;
};

// Dates at the ends of their range and a plain one, and how the data view
// shows them under a German locale.
void ExpectGermanDates() {
    // 1753-01-01 is the earliest day SQL Server's DATETIME can hold, and year 1 is the earliest
    // for DATE.
    TSmallDatabase db(R"(
con.execute('CREATE TABLE days (id INTEGER, d DATE, t DATETIME)')
con.executemany('INSERT INTO days VALUES (?,?,?)', [
    (1, '0001-01-01', '1753-01-01 00:00:00'), (2, '9999-12-31', '9999-12-31 23:59:59'),
    (3, '2024-02-29', '2024-02-29 13:45:30')])
)");
    TSimpleDataFrame frame;
    frame.SetDatabase(&db.database);
    TQueryParameters params;
    ASSERT_TRUE(frame.Open("select d, t from days order by id", params));
    const TSimpleDataModel& m = *frame.Model();
    ASSERT_EQ(m.rowCount(), 3);
    // Year 1 is filled up to four digits, 0001. A DATETIME at midnight shows its date alone, so
    // 1753-01-01 00:00:00 gives 01.01.1753, while 23:59:59 and 13:45:30 are kept.
    const char* const expected[3][2] = {{"01.01.0001", "01.01.1753"},
                                         {"31.12.9999", "31.12.9999 23:59:59"},
                                         {"29.02.2024", "29.02.2024 13:45:30"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(m.data(m.index(r, c)).toString().toStdString(), expected[r][c]) << r << "," << c;
}

// What the cell at (row, column) paints.
QString ShownText(const TSimpleDataFrame& frame, int row, int column) {
    QTableView* grid = frame.Grid();
    const QModelIndex index = frame.Model()->index(row, column);
    // Puts together by hand what the grid would hand its delegate when painting. The rectangle and
    // the font metrics are what count, since whether a value fits depends on the cell's width and
    // the width of the text.
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.widget = grid;
    option.rect = grid->visualRect(index);
    option.font = grid->font();
    option.fontMetrics = QFontMetrics(option.font);
    // A cell with another kind of delegate gives a text that equals no value, so the comparison
    // fails with a readable reason instead of a null pointer.
    auto* delegate = dynamic_cast<TWholeValueDelegate*>(grid->itemDelegateForIndex(index));
    return delegate ? delegate->ShownText(option, index) : QStringLiteral("(no number delegate)");
}

}  // namespace

// Under a German locale Qt's short date has two-digit years; the data view
// shows every date with its whole year, as the exports write it.
TEST(PreviewDates, YearsKeepAllTheirDigitsUnderAGermanLocale) {
    TUiScope scope;
    TGermanLocale german;
    ExpectGermanDates();
}

// The same under the C library's own de_DE.UTF-8, built with localedef
// when the system has none.
TEST(PreviewDates, YearsKeepAllTheirDigitsUnderTheRealGermanLocale) {
    TUiScope scope;
    TFormatSettings settings = TFormatSettings::FromLocaleName("de_DE.UTF-8");
    testsupport::TempDir locales;
    // The date separator tells whether the locale was found: the real de_DE has a dot. The same
    // test after localedef decides whether the build worked, so that program's exit code is not
    // needed.
    if (settings.DateSeparator != ".") {
        if (!testsupport::HaveProgram("localedef") || !std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
            GTEST_SKIP() << "no de_DE.UTF-8 here, and localedef or its sources (Debian package locales) are missing";
        testsupport::Run({"localedef", "-i", "de_DE", "-f", "UTF-8", locales.file("de_DE.UTF-8")});
        // LOCPATH makes the C library look for locales in the temporary directory. It is set only
        // around the one lookup, so that later lookups in this process use the system's locales
        // again.
        setenv("LOCPATH", locales.path().c_str(), 1);
        settings = TFormatSettings::FromLocaleName("de_DE.UTF-8");
        unsetenv("LOCPATH");
        if (settings.DateSeparator != ".")
            GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    }
    TGermanLocale german(settings);
    ExpectGermanDates();
}

// Widths come from the first block of rows; a wider number or date further
// down widens its column when it comes on screen instead of being cut into
// another value ("1999…"), and a column the user narrows shows "###" with
// the whole value as its tool tip. Texts may still be cut.
TEST(PreviewNumbers, NumbersAndDatesAreNeverCut) {
    TUiScope scope;
    // range(1, 300) gives the ids 1 to 299, so the wide row with id 300 is model row 299, well
    // past the first block. Widths taken from that block suit 1.50, not 199980.80.
    TSmallDatabase db(R"(
con.execute('CREATE TABLE amounts (id INTEGER, amount DECIMAL(12,2), big DECIMAL(30,2), ratio REAL, '
            'stamp DATETIME, note TEXT)')
con.executemany('INSERT INTO amounts VALUES (?,?,?,?,?,?)',
                [(i, '1.50', '2.00', 0.5, '2024-01-01 00:00:00', 'x') for i in range(1, 300)] +
                [(300, '199980.80', '123456789012345678901234.56', -1234567.891, '9999-12-31 23:59:59',
                  'y' * 500)])
)");
    TSimpleDataFrame frame;
    frame.SetDatabase(&db.database);
    frame.resize(700, 300);
    frame.show();
    TQueryParameters params;
    ASSERT_TRUE(frame.Open("select * from amounts order by id", params));
    ASSERT_LT(frame.Model()->rowCount(), 300) << "the wide row comes after the first block";
    while (frame.Model()->canFetchMore())
        frame.Model()->fetchMore();
    ASSERT_EQ(frame.Model()->rowCount(), 300);
    QTableView* grid = frame.Grid();
    // A column widens when the wide cell comes into view, so the scroll has to come before the
    // widths are read.
    grid->scrollTo(frame.Model()->index(299, 0));
    // Columns 0 to 4 hold the numbers and the date; column 5 is the note, a text that may be cut.
    for (int column : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(frame.Model()->KeepsWhole(column));
        const QString whole = frame.Model()->data(frame.Model()->index(299, column)).toString();
        // The size hint is the width the delegate asks for to show the cell in full. The column
        // may be wider, but not narrower.
        EXPECT_GE(grid->columnWidth(column), grid->sizeHintForIndex(frame.Model()->index(299, column)).width());
        EXPECT_EQ(ShownText(frame, 299, column), whole);
    }
    EXPECT_FALSE(frame.Model()->KeepsWhole(5));
    // Five hundred letters would need far more than 300 pixels, so this shows that a long text
    // does not stretch its column without limit.
    EXPECT_LE(grid->columnWidth(5), 300) << "a text may be cut";

    // Narrowed by the user: "###", the whole value as the tool tip; the
    // grid leaves the user's width alone.
    grid->setColumnWidth(1, 30);
    grid->scrollToTop();
    grid->scrollToBottom();
    EXPECT_EQ(grid->columnWidth(1), 30);
    EXPECT_EQ(ShownText(frame, 299, 1), "###");
    // The choice is made for each cell and not for the column: 1.50 still fits into 30 pixels and
    // is shown, while 199980.80 in the same column becomes "###".
    EXPECT_EQ(ShownText(frame, 0, 1), frame.Model()->data(frame.Model()->index(0, 1)).toString()) << "fits";
    const QModelIndex wide = frame.Model()->index(299, 1);
    grid->scrollTo(wide);
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.widget = grid;
    option.rect = grid->visualRect(wide);
    option.fontMetrics = QFontMetrics(grid->font());
    // The tool tip event is made here and given straight to the delegate, aimed at the middle of
    // the cell, so the test needs no mouse and no hover delay.
    QHelpEvent help(QEvent::ToolTip, option.rect.center(), grid->viewport()->mapToGlobal(option.rect.center()));
    ASSERT_TRUE(grid->itemDelegateForIndex(wide)->helpEvent(&help, grid, option, wide));
    EXPECT_EQ(QToolTip::text(), frame.Model()->data(wide).toString());
}

// The rest of the rows read on the preview's own connection: they join the
// grid as they come, the line under the grid counts them, Stop keeps what
// was read, and closing the preview meanwhile leaves the worker to end.
TEST_F(Preview, ReadingToTheEndCountsTheRowsAndStopKeepsWhatWasRead) {
    TUiScope scope;
    const std::string file = UseBenchRows(3000);
    const std::string sql = "select id, code, amount, day from bench_rows order by id";
    ASSERT_TRUE(frame_.Open(sql, params_));
    EXPECT_NE(frame_.RowsLabel()->text().indexOf("rows read so far"), -1) << frame_.RowsLabel()->text().toStdString();
    // The call starts the reading and the rows arrive later, so the test waits for AllRowsRead
    // before it counts. gCurrent makes the last row current at the end.
    frame_.FetchToEnd(TSimpleDataFrame::gCurrent);
    ASSERT_TRUE(apptest::WaitFor([&] { return frame_.Model()->AllRowsRead(); }));
    EXPECT_EQ(frame_.Model()->rowCount(), 3000);
    EXPECT_EQ(frame_.Grid()->currentIndex().row(), 2999) << "the last row is current";
    // The label writes the count with the locale's group separator, 3,000 in an English one, so
    // the expected text is made the same way.
    EXPECT_EQ(frame_.RowsLabel()->text(), QLocale().toString(3000) + " rows");
    EXPECT_FALSE(frame_.StopButton()->isVisible());
    EXPECT_EQ(ModelRows(*frame_.Model(), {"int", "text", "dec", "date"}),
              PythonRows(file, sql, "int,text,dec,date"));

    // Rows without end: Stop ends the reading, the rows read stay and the
    // grid can read on.
    const std::string endless = "with recursive n(i) as (select 1 union all select i + 1 from n) select i from n";
    ASSERT_TRUE(frame_.Open(endless, params_));
    frame_.FetchToEnd(TSimpleDataFrame::gScroll);
    ASSERT_TRUE(frame_.Model()->Fetching());
    // Far more rows than the first block, so the worker has certainly delivered some before Stop
    // is pressed.
    ASSERT_TRUE(apptest::WaitFor([&] { return frame_.Model()->rowCount() > 5000; }));
    EXPECT_TRUE(frame_.StopButton()->isVisible());
    EXPECT_NE(frame_.RowsLabel()->text().indexOf("so far"), -1);
    frame_.StopButton()->click();
    // Stop only asks the worker to end, and rows may still come in after the click. The count is
    // steady, and worth keeping in read, only once Fetching is false.
    ASSERT_TRUE(apptest::WaitFor([&] { return !frame_.Model()->Fetching(); }));
    const int read = frame_.Model()->rowCount();
    EXPECT_EQ(frame_.Model()->data(frame_.Model()->index(read - 1, 0), Qt::EditRole).toInt(), read)
        << "every row in its place";
    EXPECT_FALSE(frame_.Model()->AllRowsRead());
    ASSERT_TRUE(frame_.Model()->canFetchMore());
    // The statement is still open after Stop, so ordinary block reading goes on where the worker
    // left off: one block more, and its first row holds read + 1.
    frame_.Model()->fetchMore();
    EXPECT_EQ(frame_.Model()->rowCount(), read + TSimpleDataModel::BlockRows);
    EXPECT_EQ(frame_.Model()->data(frame_.Model()->index(read, 0), Qt::EditRole).toInt(), read + 1);

    // Closed while reading: the window does not wait, the worker ends.
    frame_.FetchToEnd(TSimpleDataFrame::gCurrent);
    // Rows beyond those already there prove that the second reading is under way when the preview
    // is closed.
    ASSERT_TRUE(apptest::WaitFor([&] { return frame_.Model()->rowCount() > read + 5000; }));
    frame_.Close();
    EXPECT_EQ(frame_.Model()->rowCount(), 0);
    EXPECT_FALSE(frame_.RowsLabel()->isVisible());
    // Close does not wait for the worker, so the test does. Once the count is 0 no worker is left
    // running when the fixture's databases are destroyed.
    EXPECT_TRUE(apptest::WaitFor([] { return BackgroundThreads().Running() == 0; }));
}

// ---------------------------------------------------------------------------
// The order builder

namespace {

// SQLite reads [brackets] as SQL Server does, so the database can speak as
// one.
class TBracketDatabase : public testsupport::TSqliteCoreDatabase {
public:
    TBracketDatabase() : TSqliteCoreDatabase(TServerKind::SQLServer) {}
    // These quotes are what the dialog puts around field names, as in [Name] DESC.
    char GetOpenQuote() const override { return '['; }
    char GetCloseQuote() const override { return ']'; }
    // A further connection needs the same class, or it would quote names differently and report
    // another server kind. The new object takes nothing over from this one.
    std::unique_ptr<TCoreDatabase> NewInstance() const override { return std::make_unique<TBracketDatabase>(); }
};

// The names are chosen to make ordering visible: Berta occurs twice, some names differ only in
// case, one is NULL and one has a letter outside ASCII.
const char* const kPeople = R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute('CREATE TABLE people (Id INTEGER PRIMARY KEY, Name TEXT, City TEXT)')
con.executemany('INSERT INTO people VALUES (?,?,?)', [
    (1, 'Berta', 'Bern'), (2, 'anna', 'Basel'), (3, 'Berta', 'Genf'), (4, 'Zoë', None),
    (5, None, 'Chur'), (6, 'Anna', 'Bern'), (7, 'berta', 'Zug')])
con.commit()
)";

class OrderBuilder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        ASSERT_EQ(testsupport::RunPython(kPeople, {dir_->file("people.db")}).exitCode, 0);
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        // ShowOrderBuilder opens the dialog through what is registered here, so this has to come
        // before the test that calls it.
        RegisterOrderBuilder(TfmOrderBuilder::Execute);
        database_.SetName(dir_->file("people.db"));
        ASSERT_TRUE(database_.Connect());
        // The table names have to be read before Find can look for one.
        database_.Tables().RefreshNames();
        // Null both when there is no such table and when the object found is of another class; the
        // check after it covers the two cases.
        table_ = dynamic_cast<TCoreTable*>(database_.Tables().Find("people"));
        ASSERT_NE(table_, nullptr);
    }
    // Gives each chosen field as its name and direction, "Name DESC", or the name alone when no
    // direction is set, so an absent direction can be told from ASC.
    std::vector<std::string> Chosen(const TfmOrderBuilder& dialog) const {
        std::vector<std::string> chosen;
        const auto rows = dialog.OrderList()->Chosen();
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string direction = dialog.Direction(static_cast<int>(i));
            chosen.push_back(rows[i].Text.toStdString() + (direction.empty() ? "" : " " + direction));
        }
        return chosen;
    }

    inline static testsupport::TempDir* dir_ = nullptr;
    TBracketDatabase database_;
    TCoreTable* table_ = nullptr;
};

}  // namespace

TEST_F(OrderBuilder, ClausesOfFieldsAndDirectionsLoadIntoTheDesignView) {
    // Directions come out in capitals however they are typed, comments and line ends are skipped,
    // and brackets are taken off the names. A missing direction stays missing and is not filled in
    // as ASC.
    const struct {
        std::string Text;
        std::vector<std::string> Chosen;
    } cases[] = {
        {"Name desc , Id asc", {"Name DESC", "Id ASC"}},
        {"Name /* first */ DeSc,Id\r\n -- then\r\n aSc  ", {"Name DESC", "Id ASC"}},
        {"[Name] DESC, [Id]", {"Name DESC", "Id"}},
        {"City\n", {"City"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // A new dialog for each case, so that fields chosen by one clause are not already taken in
        // the next.
        TfmOrderBuilder dialog(&database_, table_);
        dialog.ParseOrder(c.Text);
        EXPECT_EQ(Chosen(dialog), c.Chosen);
        // The table has three fields and a chosen one leaves the left list: two chosen leave one
        // there.
        EXPECT_EQ(dialog.OrderList()->LeftList()->model()->rowCount(), 3 - static_cast<int>(c.Chosen.size()));
    }
}

TEST_F(OrderBuilder, WhatTheDesignCannotShowFailsWithTheUsersMessage) {
    const std::string unsupported = "\r\nUnable to visualize the order condition.\r\nPerhaps it's too complex or is incorrect.";
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"NAME", "Unknown field 'NAME'"},
        {"Name, Id, Name desc", "Unknown field 'Name'"},
        {"1", "Unknown field '1'"},
        {"a b", "Unexpected token 'b' at line 1 position 3." + unsupported},
        {"Name\n  desc x", "Unexpected token 'x' at line 2 position 8." + unsupported},
        {"upper(Name)", "Unexpected token '(' at line 1 position 6." + unsupported},
        {"Name nulls first", "Unexpected token 'nulls' at line 1 position 6." + unsupported},
        {"Name desc select", "Unexpected token 'select' at line 1 position 11." + unsupported},
        {"Name collate x", "Unexpected token 'collate' at line 1 position 6." + unsupported},
        {"'Name'", "Unexpected token ''Name'' at line 1 position 1." + unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TfmOrderBuilder dialog(&database_, table_);
        try {
            dialog.ParseOrder(c.Text);
            ADD_FAILURE() << "parsed";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

TEST_F(OrderBuilder, TheDesignGivesQuotedNamesWithTheirDirections) {
    TfmOrderBuilder dialog(&database_, table_);
    // ParseOrder is not called here, so the field list has to be filled before a field can be
    // moved.
    dialog.LoadFields();
    ASSERT_TRUE(dialog.OrderList()->MoveItemToRight("Name", -1));
    // With -1 a field goes behind those already chosen, which gives Name and then Id.
    ASSERT_TRUE(dialog.OrderList()->MoveItemToRight("Id", -1));
    dialog.SetDirection(0, "DESC");
    EXPECT_EQ(dialog.DesignText(), "[Name] DESC, [Id]");
    EXPECT_EQ(dialog.ResultText(), "[Name] DESC, [Id]");
    // Moving the SQL page shows it there; coming back reads it again.
    dialog.Pages()->setCurrentIndex(TfmOrderBuilder::kSqlPage);
    EXPECT_EQ(dialog.SQLEditFrame()->GetLines().Text().toStdString(), "[Name] DESC, [Id]");
    dialog.SQLEditFrame()->GetLines().SetText("Id desc");
    // Going back to the design page parses the typed text and replaces the earlier choice: Name
    // and Id give way to Id DESC alone.
    dialog.Pages()->setCurrentIndex(TfmOrderBuilder::kDesignPage);
    EXPECT_EQ(Chosen(dialog), std::vector<std::string>{"Id DESC"});
    dialog.OrderList()->Move(false, true);
    EXPECT_EQ(dialog.DesignText(), "");
    EXPECT_TRUE(dialog.OrderList()->LeftList()->isColumnHidden(1)) << "the Order cells came back, unseen";
}

TEST_F(OrderBuilder, TheOrderColumnEditsWithAComboOfItsListOnly) {
    TfmOrderBuilder dialog(&database_, table_);
    dialog.show();
    dialog.ParseOrder("Name");
    QTreeView* right = dialog.OrderList()->RightList();
    // Making the direction cell, column 1, the current one opens its editor, which is why the
    // combo can be found right after.
    right->setCurrentIndex(right->model()->index(0, 1));
    auto* combo = right->findChild<QComboBox*>("cbOrder");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_FALSE(combo->isEditable());
    combo->setCurrentIndex(2);
    // Changing the index from code does not emit activated in Qt, only a choice by the user does.
    // The signal is sent by hand so that the new direction, DESC at index 2, reaches the dialog.
    emit combo->activated(2);
    EXPECT_EQ(dialog.Direction(0), "DESC");
    EXPECT_EQ(dialog.DesignText(), "[Name] DESC");
}

TEST_F(OrderBuilder, ExecuteKeepsTypedTextAndAFailingClauseStaysOnTheSqlPage) {
    TUiScope scope;
    // Typed on the SQL page and confirmed there: kept as typed, less
    // trailing blanks and line ends.
    std::string order = "Name desc";
    scope.Ui().ExpectDialog([](QDialog& d) {
        auto& dialog = static_cast<TfmOrderBuilder&>(d);
        // "Name desc" can be shown in the design, so the dialog opens there; the clause in the
        // second half cannot.
        EXPECT_EQ(dialog.Pages()->currentIndex(), TfmOrderBuilder::kDesignPage);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Data Sorting");
        dialog.Pages()->setCurrentIndex(TfmOrderBuilder::kSqlPage);
        // Leading and inner blanks and the comment stay, while the blank, tab and line ends at the
        // end go. The lower-case city would be unknown to the design page, but text confirmed on
        // the SQL page is not matched against the fields.
        dialog.SQLEditFrame()->GetLines().SetText("  city   DESC, /* x */ Id \r\n\t \n");
        d.done(QDialog::Accepted);
    });
    ASSERT_TRUE(ShowOrderBuilder(nullptr, &database_, table_, order)) << "registered for the fields page";
    EXPECT_EQ(order, "  city   DESC, /* x */ Id");

    // A clause the design cannot show opens on the SQL page unchanged; going
    // to the design page fails with the message and stays.
    order = "upper(Name) desc";
    scope.Ui().ExpectDialog([&scope](QDialog& d) {
        auto& dialog = static_cast<TfmOrderBuilder&>(d);
        EXPECT_EQ(dialog.Pages()->currentIndex(), TfmOrderBuilder::kSqlPage);
        EXPECT_EQ(dialog.SQLEditFrame()->GetLines().Text().toStdString(), "upper(Name) desc");
        // Registered inside the running dialog and just before the page change, because that
        // change is what brings the message up.
        scope.Ui().ExpectMessage("Unexpected token '('");
        dialog.Pages()->setCurrentIndex(TfmOrderBuilder::kDesignPage);
        EXPECT_EQ(dialog.Pages()->currentIndex(), TfmOrderBuilder::kSqlPage);
        d.done(QDialog::Rejected);
    });
    EXPECT_FALSE(ShowOrderBuilder(nullptr, &database_, table_, order));
    EXPECT_EQ(order, "upper(Name) desc") << "Cancel leaves it";
}

TEST_F(OrderBuilder, AnExportWithTheBuiltOrderingWritesRowsInSqlitesOrder) {
    TfmOrderBuilder dialog(&database_, table_);
    dialog.ParseOrder("Name DESC, Id");
    const std::string order = dialog.ResultText();
    ASSERT_EQ(order, "[Name] DESC, [Id]");

    testsupport::TempDir out;
    TProjectInfo project;
    // The type has to be set before the options are made anew, as it decides their class; the cast
    // to the CSV properties below relies on it.
    project.SetExportTypeCode(TExportTypeCode::CSV);
    project.RecreateExportOptions();
    static_cast<TCSVWriterProperties&>(*project.ExportOptions()).TextProp().WriteCaptions = true;
    project.ExportDir = out.path().string();
    project.DatabaseConnection().SetConnectionKind(3);
    TExportedObjectInfo& object = *project.ExportTables().Add();
    object.ObjType = eotTable;
    object.TableName = "people";
    object.FileName = "people.csv";
    object.OrderSql = order;
    TExportEngine engine;
    // The engine is given this test's connection, so the bracketed names in the ordering run on
    // SQLite.
    engine.Database = &database_;
    engine.Start(project);
    // The export goes on after Start returns. Without the wait the file could be compared half
    // written.
    engine.WaitFor();
    testsupport::CsvComparison c;
    c.Database = dir_->file("people.db");
    // The same ordering without brackets. SQLite compares bytes, so small letters rank above
    // capitals, and NULL ranks lowest: descending gives berta, anna, Zoë, Berta, Berta, Anna,
    // NULL, which are the ids 7, 2, 4, 1, 3, 6, 5. Id settles the order of the two Bertas.
    c.Sql = "select * from people order by Name desc, Id";
    c.File = out.file("people.csv");
    c.Kinds = "int,text,text";
    c.NullText = "";
    const testsupport::CommandResult r = testsupport::CompareCsvWithSqlite(c);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}
