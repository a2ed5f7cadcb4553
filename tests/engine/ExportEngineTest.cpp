// The export engine end to end on the sample SQLite database (plus four
// tables of its own): CSV files read back by python3's csv module and
// compared with python3's sqlite3 reading, worker counts, stop, timeout,
// failing objects, query counts, the order of the progress messages, the
// result summary and the one shared XML file.

#include "engine/AccessDataWriter.h"
#include "engine/BlobDataExport.h"
#include "engine/CSVDataWriter.h"
#include "engine/CoreMeta.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "engine/ExternalExport.h"
#include "engine/ProjectClasses.h"
#include "engine/WriterSettingsDBF.h"
#include "engine/WriterSettingsOffice.h"
#include "engine/QueryCountSQL.h"
#include "engine/XMLDataWriter.h"
#include "writers/Writers.h"

#include "WriterTestSupport.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/CsvCompare.h"
#include "support/NfsLikeMount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <fstream>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// Records every message and reads them back by object and state.
class TRecordingSink : public writertest::TMessageRecorder {
public:
    // The states of one object, "1 2 3 4 12 5 5 7".
    std::string States(int objectIndex) const
    {
        std::string s;
        for (const TPostedMessage& m : Messages()) {
            if (ProgressParamObjectIndex(m.WParam) != objectIndex) continue;
            if (!s.empty()) s += ' ';
            s += std::to_string(ProgressParamState(m.WParam));
        }
        return s;
    }
    std::vector<TPostedMessage> OfState(int objectIndex, int state) const
    {
        std::vector<TPostedMessage> r;
        for (const TPostedMessage& m : Messages())
            if (ProgressParamObjectIndex(m.WParam) == objectIndex && ProgressParamState(m.WParam) == state)
                r.push_back(m);
        return r;
    }
};

// The state orders a receiver may see for one object.
const std::regex kRowsOrder(R"(1 2 3 4 12( (5|12))* 5 7)");
const std::regex kCountZeroOrder(R"(1 2 5 7)");
const std::regex kEmptyOrder(R"(1 2 3 5 7)");
const std::regex kStoppedOrder(R"(1 2 3 4 12( (5|12))* 5 8)");
const std::regex kFailedOrder(R"(1( 2( 3( 4( 12)?( 5)*)?)?)? 5 6)");
// Completed into a file shared by all objects that was not written after all.
const std::regex kCompletedThenFailedOrder(R"(1 2 3 4 12( (5|12))* 5 7 6)");

// Opens a thread's wait on the worker side until the test lets it go.
class TGate {
public:
    void Arrive()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
    }
    void WaitArrived()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return arrived_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool arrived_ = false;
    bool released_ = false;
};

// The sample database and four tables of our own: many rows, awkward texts,
// none at all, and a name that looks like a path.
const char* const kExtraTables = R"PY(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("CREATE TABLE numbers (id INTEGER PRIMARY KEY, n INTEGER, x REAL, label VARCHAR(20))")
con.executemany("INSERT INTO numbers VALUES (?,?,?,?)",
                ((i, i * 7 % 1000, i / 8.0, "n%d" % i) for i in range(1, 2501)))
con.execute("CREATE TABLE texts (id INTEGER PRIMARY KEY, t TEXT)")
con.executemany("INSERT INTO texts VALUES (?,?)",
                [(1, 'a,b'), (2, 'say "hi"'), (3, 'line\nbreak'), (4, ''), (5, None), (6, 'semi;colon')])
con.execute("CREATE TABLE empty_table (id INTEGER PRIMARY KEY, t TEXT)")
con.execute('CREATE TABLE "../up/name" (id INTEGER PRIMARY KEY, t TEXT)')
con.executemany('INSERT INTO "../up/name" VALUES (?,?)', [(1, 'one'), (2, 'two')])
con.execute("CREATE TABLE midway (id INTEGER PRIMARY KEY, n INTEGER)")
con.executemany("INSERT INTO midway VALUES (?, ?)", ((i, "abc" if i == 300 else i) for i in range(1, 1001)))
con.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")
con.executemany("INSERT INTO t VALUES (?,?)", [(1, 'x'), (2, 'y')])
con.commit()
)PY";

std::string KindOf(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "int";
    case ftFloat: return "float";
    case ftBCD: case ftFMTBcd: case ftCurrency: return "dec";
    case ftBoolean: return "bool";
    case ftDateTime: return "datetime";
    case ftMemo: case ftWideMemo: return "memo";
    case ftBlob: return "blob";
    default: return "text";
    }
}

std::string SqlName(const std::string& name)
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// The ten tables of the end-to-end run.
const std::vector<std::string> kTenTables{"customers", "orders",  "order_lines", "all_types",  "order 'details\"",
                                          "long_texts", "numbers", "texts",       "empty_table", "../up/name"};

class ExportEngine : public writertest::SampleDatabaseSuite {
protected:
    static void SetUpTestSuite()
    {
        RegisterAllWriters();
        RegisterExternalExportSettings();
        SampleDatabaseSuite::SetUpTestSuite();
        testsupport::CommandResult r = testsupport::RunPython(kExtraTables, {db_->path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    void SetUp() override
    {
        database_.SetName(db_->path);
        ASSERT_TRUE(database_.Connect());
        out_ = std::make_unique<TempDir>();
        engine_.Database = &database_;
        engine_.WindowHandle = &sink_;
        project_.SetExportTypeCode(TExportTypeCode::CSV);
        project_.RecreateExportOptions();
        auto& csv = static_cast<TCSVWriterProperties&>(*project_.ExportOptions());
        csv.TextProp().WriteCaptions = true;
        TDataWriterFormats& f = csv.DataFormats();
        f.DecimalSeparator = ".";
        f.DecimalThousandSeparator = ",";
        f.DateFormat = "yyyy-mm-dd";
        f.TimeFormat = "hh:nn:ss";
        f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
        project_.ExportDir = out_->path().string();
        project_.DatabaseConnection().SetConnectionKind(3);
        TPerformanceOptions& perf = project_.PerformanceOptions();
        perf.UseMultipleThreads = true;
        perf.ThreadCount = 4;
        perf.ForwardCursor = true;
    }
    void TearDown() override
    {
        engine_.Stop();
        engine_.WaitFor();
    }

    TExportedObjectInfo& AddTable(const std::string& name, const std::string& fileName = {})
    {
        TExportedObjectInfo& object = *project_.ExportTables().Add();
        object.ObjType = eotTable;
        object.TableName = name;
        object.FileName = fileName.empty() ? ObjectNameToFileName(name) + ".csv" : fileName;
        object.OrderSql = "1";
        return object;
    }
    TExportedObjectInfo& AddQuery(const std::string& sql, const std::string& fileName)
    {
        TExportedObjectInfo& object = *project_.ExportTables().Add();
        object.ObjType = eotQuery;
        object.TableName = fileName;
        object.FileName = fileName;
        object.QuerySQL.Add(sql);
        return object;
    }
    void Run()
    {
        engine_.Start(project_);
        engine_.WaitFor();
        EXPECT_FALSE(engine_.IsRunning());
    }
    std::string Summary(bool timedOut = false) { return GetExportResultText(engine_, timedOut, 5250); }

    // Compares a written CSV file with python's reading of the statement.
    void ExpectSameAsPython(const std::string& sql, const std::string& file)
    {
        TDbQuery query(&database_.Connection(), 0);
        query.SetSQL(sql);
        query.Open();
        const std::string kinds = writertest::FieldKinds(query, KindOf);
        query.Close();
        testsupport::CsvComparison c;
        c.Database = db_->path;
        c.Sql = sql;
        c.File = file;
        c.Kinds = kinds;
        testsupport::CommandResult r = testsupport::CompareCsvWithSqlite(c);
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.out << r.err;
    }

    // A workbook's sheet names and row counts as xlrd reads them.
    static std::string SheetsAndRows(const std::string& path)
    {
        const char* const script = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
print(book.sheet_names(), [book.sheet_by_index(i).nrows for i in range(book.nsheets)])
)PY";
        return testsupport::RunPython(script, {path}).out;
    }

    // The result text's lines for the files in the export folder, which are
    // the files the run wrote.
    std::string WrittenLines() const
    {
        std::string lines;
        for (const std::string& name : testsupport::ListFiles(out_->path()))
            lines += "File written: " + out_->file(name) + "\r\n";
        return lines;
    }

    testsupport::TSqliteCoreDatabase database_;
    std::unique_ptr<TempDir> out_;
    TRecordingSink sink_;
    TProjectInfo project_;
    TExportEngine engine_;
};

TEST_F(ExportEngine, TenTablesOnFourThreadsGiveTheRowsPythonReads)
{
    for (const std::string& name : kTenTables) AddTable(name);
    project_.ExportTables().GetItem(9)->FileName.clear();  // named from the table's name
    engine_.Start(project_);
    EXPECT_EQ(engine_.ThreadCount(), 4);
    engine_.WaitFor();

    EXPECT_EQ(engine_.StartedCount(), 10);
    EXPECT_EQ(engine_.CompletedCount(), 10);
    EXPECT_EQ(Summary(), "Data export process completed successfully!\r\n"
                         "10 of 10 object(s) has been exported successfully.\r\n" +
                             WrittenLines() + "Export time: 5s 250msec");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(kTenTables[i]);
        const std::string states = sink_.States(i);
        const std::string file = out_->file(ObjectNameToFileName(kTenTables[i]) + ".csv");
        if (kTenTables[i] == "empty_table") {
            EXPECT_TRUE(std::regex_match(states, kCountZeroOrder)) << states;
            EXPECT_FALSE(std::filesystem::exists(file));
            continue;
        }
        EXPECT_TRUE(std::regex_match(states, kRowsOrder)) << states;
        const auto files = sink_.OfState(i, esFileCreated);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(*files[0].Text, file);
        const auto counts = sink_.OfState(i, esRowCount);
        const auto completed = sink_.OfState(i, esCompleted);
        ASSERT_EQ(counts.size(), 1u);
        ASSERT_EQ(completed.size(), 1u);
        EXPECT_EQ(counts[0].LParam, completed[0].LParam);
        ExpectSameAsPython("select * from " + SqlName(kTenTables[i]) + " order by 1", file);
    }
    // The table named like a path stays inside the export folder.
    // (Only the places it would reach are looked at: the folder above is the
    // shared temporary folder, where other programs come and go.)
    EXPECT_FALSE(std::filesystem::exists(out_->path().parent_path() / "up" / "name.csv"));
    EXPECT_FALSE(std::filesystem::exists(out_->path() / "up" / "name.csv"));
}

TEST_F(ExportEngine, WorkersAreAsManyAsThreadsAllowAndObjectsNeed)
{
    struct Case {
        bool multiple;
        int threads;
        int objects;
        int workers;
    };
    int run = 0;
    for (const Case c : {Case{true, 4, 2, 2}, Case{true, 4, 10, 4}, Case{false, 4, 3, 1}, Case{true, 0, 3, 1},
                         Case{true, -2, 3, 1}, Case{true, 4, 0, 0}}) {
        ++run;
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.objects) + " objects");
        project_.ExportTables().Clear();
        for (int i = 0; i < c.objects; ++i) AddTable("customers", "c" + std::to_string(run) + "_" + std::to_string(i) + ".csv");
        project_.PerformanceOptions().UseMultipleThreads = c.multiple;
        project_.PerformanceOptions().ThreadCount = c.threads;
        engine_.Start(project_);
        EXPECT_EQ(engine_.ThreadCount(), c.workers);
        engine_.WaitFor();
        EXPECT_FALSE(engine_.IsRunning());
        EXPECT_EQ(engine_.CompletedCount(), c.objects);
    }
    EXPECT_EQ(Summary(), "Data export process completed successfully!\r\n"
                         "0 of 0 object(s) has been exported successfully.\r\n"
                         "Export time: 5s 250msec");
}

TEST_F(ExportEngine, AStopEndsTheObjectInWorkAndStartsNoOther)
{
    project_.PerformanceOptions().UseMultipleThreads = false;
    for (const char* name : {"customers", "numbers", "orders", "texts", "order_lines"}) AddTable(name);
    sink_.Hook = [this](const TPostedMessage& m) {
        if (ProgressParamObjectIndex(m.WParam) == 1 && ProgressParamState(m.WParam) == esExporting) engine_.Stop();
    };
    Run();
    EXPECT_TRUE(std::regex_match(sink_.States(0), kRowsOrder)) << sink_.States(0);
    EXPECT_TRUE(std::regex_match(sink_.States(1), kStoppedOrder)) << sink_.States(1);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(sink_.States(i), "") << i;
    EXPECT_TRUE(engine_.Aborted());
    // The stopped object left no file.
    EXPECT_EQ(Summary(), "Interrupted by user!\r\n"
                         "1 of 5 object(s) has been exported successfully.\r\n"
                         "1 object(s) has been aborted.\r\n"
                         "File written: " + out_->file("customers.csv") + "\r\n"
                         "Export time: 5s 250msec");
    EXPECT_EQ(testsupport::ListFiles(out_->path()), std::vector<std::string>{"customers.csv"});
}

TEST_F(ExportEngine, AFailingObjectIsReportedAndTheRunGoesOn)
{
    project_.PerformanceOptions().ThreadCount = 2;
    AddTable("customers");
    AddTable("gone_table");
    AddTable("orders").FilterSql = "no_such_column > 1";
    AddTable("texts", out_->file("no/such/folder/texts.csv"));
    AddTable("order_lines");
    testsupport::WriteFile(out_->file("customers.csv"), "earlier");
    project_.ExportTables().GetItem(0)->FileName = "customers.csv";
    Run();

    // Already there and not to be replaced: refused, and left as it was.
    EXPECT_TRUE(std::regex_match(sink_.States(0), kFailedOrder)) << sink_.States(0);
    EXPECT_EQ(testsupport::ReadFile(out_->file("customers.csv")), "earlier");
    for (int i : {0, 1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::regex_match(sink_.States(i), kFailedOrder)) << sink_.States(i);
        ASSERT_EQ(sink_.OfState(i, esFailed).size(), 1u);
    }
    EXPECT_NE(sink_.OfState(0, esFailed)[0].Text->find("already exists"), std::string::npos);
    EXPECT_EQ(*sink_.OfState(1, esFailed)[0].Text, "Can't find table or view 'gone_table' in the database.");
    EXPECT_NE(sink_.OfState(2, esFailed)[0].Text->find("no_such_column"), std::string::npos)
        << *sink_.OfState(2, esFailed)[0].Text;
    EXPECT_EQ(sink_.OfState(2, esRowCount)[0].LParam, -1);  // the count failed too; not itself a failure
    EXPECT_FALSE(sink_.OfState(3, esFailed)[0].Text->empty());
    EXPECT_TRUE(std::regex_match(sink_.States(4), kRowsOrder)) << sink_.States(4);
    ExpectSameAsPython("select * from order_lines order by 1", out_->file("order_lines.csv"));
    EXPECT_EQ(Summary(), "Data export process completed with error(s)!\r\n"
                         "1 of 5 object(s) has been exported successfully.\r\n"
                         "4 object(s) has been failed.\r\n"
                         "File written: " + out_->file("order_lines.csv") + "\r\n"
                         "Export time: 5s 250msec");
}

TEST_F(ExportEngine, TwoWorkersNeverWriteOneFileTogether)
{
    project_.PerformanceOptions().ThreadCount = 2;
    AddTable("numbers", "same.csv");
    AddTable("texts", "same.csv");
    Run();
    // Whichever came second waited for the file and then found it there.
    ASSERT_EQ(engine_.CompletedCount(), 1);
    const int winner = sink_.OfState(0, esCompleted).empty() ? 1 : 0;
    const auto failed = sink_.OfState(1 - winner, esFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].Text->find("was written by"), std::string::npos) << *failed[0].Text;
    ExpectSameAsPython(winner == 0 ? "select * from numbers order by 1" : "select * from texts order by 1",
                       out_->file("same.csv"));
}

TEST_F(ExportEngine, TheTimeoutFollowsTheInjectedClockAndStopsTheRun)
{
    TManualClock clock(1000, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
    engine_.Clock = &clock;
    project_.PerformanceOptions().UseMultipleThreads = false;
    project_.PerformanceOptions().UseExportTimeout = true;
    project_.PerformanceOptions().ExportTimeout = 1;
    for (const char* name : {"customers", "orders", "texts", "order_lines"}) AddTable(name);
    TGate gate;
    sink_.Hook = [&](const TPostedMessage& m) {
        if (ProgressParamObjectIndex(m.WParam) == 1 && ProgressParamState(m.WParam) == esStarted) gate.Arrive();
    };
    engine_.Start(project_);
    gate.WaitArrived();
    EXPECT_FALSE(engine_.IsTimedOut());
    clock.Advance(2 * 60000 - 1);
    EXPECT_FALSE(engine_.IsTimedOut());  // one whole minute, not more
    clock.Advance(1);
    EXPECT_TRUE(engine_.IsTimedOut());  // two whole minutes
    EXPECT_EQ(engine_.ElapsedMs(), 2u * 60000);
    engine_.Stop();
    gate.Release();
    engine_.WaitFor();
    // The run's time ends with its last worker, however much later it is asked.
    clock.Advance(3600000);
    EXPECT_EQ(engine_.ElapsedMs(), 2u * 60000);
    EXPECT_TRUE(std::regex_match(sink_.States(1), kStoppedOrder)) << sink_.States(1);
    EXPECT_EQ(sink_.States(2), "");
    EXPECT_EQ(sink_.States(3), "");
    EXPECT_EQ(Summary(true), "Export has been aborted by timeout!\r\n"
                             "1 of 4 object(s) has been exported successfully.\r\n"
                             "1 object(s) has been aborted.\r\n" +
                                 WrittenLines() + "Export time: 5s 250msec");
}

TEST_F(ExportEngine, AQueryWithParametersIsCountedWithoutItsOrdering)
{
    TExportedObjectInfo& query =
        AddQuery("select id, name, city from customers\nwhere id > :p\norder by name desc", "query.csv");
    TQueryParameter& p = *query.QueryParams().Add();
    p.Name = "p";
    p.DataType = ftInteger;
    p.Value = "1";
    Run();
    EXPECT_TRUE(std::regex_match(sink_.States(0), kRowsOrder)) << sink_.States(0);
    EXPECT_EQ(sink_.OfState(0, esRowCount)[0].LParam, 3);
    EXPECT_EQ(sink_.OfState(0, esCompleted)[0].LParam, 3);
    ExpectSameAsPython("select id, name, city from customers where id > 1 order by name desc",
                       out_->file("query.csv"));
}

TEST_F(ExportEngine, AnEmptyResultCompletesWithoutAFile)
{
    AddTable("customers", "none.csv").FilterSql = "id < 0";
    AddQuery("select * from customers where 1 = 0 order by id", "q.csv");
    Run();
    // The count of the table is 0, so it ends before anything is opened; a
    // query's count (its first SELECT only) decides nothing: it ends when
    // its rows are none.
    EXPECT_TRUE(std::regex_match(sink_.States(0), kCountZeroOrder)) << sink_.States(0);
    EXPECT_TRUE(std::regex_match(sink_.States(1), kEmptyOrder)) << sink_.States(1);
    EXPECT_FALSE(std::filesystem::exists(out_->file("none.csv")));
    EXPECT_FALSE(std::filesystem::exists(out_->file("q.csv")));
    EXPECT_EQ(engine_.CompletedCount(), 2);
}

// The count of a union counts its first part; an empty first part does not
// make the query empty.
TEST_F(ExportEngine, AQueryWhoseFirstSelectIsEmptyIsExported)
{
    // Its count statement, "select count(*) ... from empty_table union all
    // select id from customers", gives 0 first.
    AddQuery("select id from empty_table union all select id from customers", "union.csv");
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    EXPECT_TRUE(std::regex_match(sink_.States(0), kRowsOrder)) << sink_.States(0);
    EXPECT_EQ(sink_.OfState(0, esCompleted)[0].LParam, 4);
    ExpectSameAsPython("select id from empty_table union all select id from customers", out_->file("union.csv"));
}

TEST_F(ExportEngine, AResultThatCannotBeCountedButIsEmptyCompletesWithoutAFile)
{
    // No FROM: the count runs the text unchanged, whose one row is no count.
    AddQuery("select 1 as a, 2 as b where 1 = 0", "nofrom.csv");
    Run();
    EXPECT_TRUE(std::regex_match(sink_.States(0), kEmptyOrder)) << sink_.States(0);
    EXPECT_EQ(sink_.OfState(0, esRowCount)[0].LParam, -1);
    EXPECT_FALSE(std::filesystem::exists(out_->file("nofrom.csv")));
}

TEST_F(ExportEngine, SelectedFieldsFilterAndOrderingShapeTheStatement)
{
    TExportedObjectInfo& object = AddTable("customers");
    object.FilterSql = "  id > 1 ";
    object.OrderSql = " name ";
    for (const char* field : {"name", "missing", "id", "city"}) {
        TExportFieldItem& item = *object.Fields().Add();
        item.FieldName = field;
        item.Exported = std::string(field) != "city";
    }
    Run();
    ExpectSameAsPython("select name, id from customers where id > 1 order by name", out_->file("customers.csv"));

    object.Fields().GetItem(0)->Exported = false;
    object.Fields().GetItem(2)->Exported = false;
    sink_.Hook = nullptr;
    Run();
    EXPECT_EQ(*sink_.OfState(0, esFailed).at(0).Text, "There are no selected fields for export in the object.");
}

TEST_F(ExportEngine, ATypeWithoutAWriterFailsEveryObjectAndCountsThemFailed)
{
    // The type keeps its settings but loses its writer for this test.
    RegisterWriterSettings<TOfficeWriterProperties>(TExportTypeCode::ODT);
    ASSERT_FALSE(IsDataWriterRegistered(TExportTypeCode::ODT));
    project_.SetExportTypeCode(TExportTypeCode::ODT);
    project_.RecreateExportOptions();
    AddTable("customers");
    AddTable("orders");
    Run();
    RegisterAllWriters();
    for (int i : {0, 1}) {
        EXPECT_EQ(sink_.States(i), "5 6");
        EXPECT_EQ(*sink_.OfState(i, esFailed).at(0).Text,
                  "There is no writer for the export type '" + ExportTypeName(TExportTypeCode::ODT) + "'.");
    }
    EXPECT_EQ(Summary(), "Data export process completed with error(s)!\r\n"
                         "0 of 2 object(s) has been exported successfully.\r\n"
                         "2 object(s) has been failed.\r\n"
                         "Export time: 5s 250msec");
}

// Values the format wrote another way are told on the object's line and in
// the summary.
TEST_F(ExportEngine, AWritersNotesReachTheObjectsLineAndTheSummary)
{
    project_.SetExportTypeCode(TExportTypeCode::XLS);
    project_.RecreateExportOptions();
    TExportedObjectInfo& object = AddTable("all_types", "all.xls");
    object.DestTableName = "Types";
    object.FilterSql = "id < 4";  // three blobs; the fourth row's is null
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    // The bigints past 2^53 lose digits in a cell's double, and say so.
    const std::string notes[] = {"3 cell(s) were written as \"ERROR\": 3 binary value(s), which a cell cannot hold.",
                                 "2 value(s) with more digits than a spreadsheet number holds (15 to 17) were written "
                                 "as the nearest number it holds: 2 in column \"i_big\"."};
    ASSERT_TRUE(sink_.OfState(0, esCompleted).at(0).Text.has_value());
    EXPECT_EQ(*sink_.OfState(0, esCompleted).at(0).Text, notes[0] + " " + notes[1]);
    for (const std::string& note : notes)
        EXPECT_NE(Summary().find("\r\n'all_types': " + note + "\r\n"), std::string::npos) << Summary();
}

TEST_F(ExportEngine, AViewWithoutChosenFieldsGivesAllItsFields)
{
    TExportedObjectInfo& view = AddTable("customer_totals");
    view.ObjType = eotView;
    Run();
    EXPECT_TRUE(std::regex_match(sink_.States(0), kRowsOrder)) << sink_.States(0);
    ExpectSameAsPython("select * from customer_totals order by 1", out_->file("customer_totals.csv"));
}

TEST_F(ExportEngine, OracleStatementsAliasTheTableAndATableNamedT)
{
    // SQLite reads Oracle's double-quoted names and table aliases alike.
    testsupport::TSqliteCoreDatabase oracle(TServerKind::Oracle);
    oracle.SetName(db_->path);
    ASSERT_TRUE(oracle.Connect());
    engine_.Database = &oracle;
    AddTable("customers");
    AddTable("t");
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 2) << sink_.States(0) << " / " << sink_.States(1);
    ExpectSameAsPython("select * from customers order by 1", out_->file("customers.csv"));
    ExpectSameAsPython("select * from t order by 1", out_->file("t.csv"));
    engine_.Database = &database_;
}

TEST_F(ExportEngine, WithoutAWindowNothingIsPosted)
{
    engine_.WindowHandle = nullptr;
    AddTable("customers");
    Run();
    EXPECT_TRUE(sink_.Messages().empty());
    EXPECT_EQ(engine_.CompletedCount(), 1);
}

TEST_F(ExportEngine, WithoutADatabaseNothingStarts)
{
    TExportEngine engine;
    AddTable("customers");
    try {
        engine.Start(project_);
        FAIL();
    } catch (const EExportEngineError& e) {
        EXPECT_STREQ(e.what(), "Database is not specified!.");
    }
    EXPECT_FALSE(engine.IsRunning());
}

TEST_F(ExportEngine, DateTemplateNamesTheFiles)
{
    TManualClock clock(0, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    engine_.Clock = &clock;
    project_.AddDateToFilenames = true;
    project_.FilenameDateTemplate = "{file_name}yyyyMMdd.{file_ext}";
    AddTable("customers", "Orders.csv");
    Run();
    EXPECT_TRUE(std::filesystem::exists(out_->file("Orders20240305.csv")));
}

TEST_F(ExportEngine, AnRtfOrDocFileThatCannotBeCreatedFailsOnlyItsObject)
{
    testsupport::WriteFile(out_->file("plain file"), "x");
    for (TExportTypeCode type : {TExportTypeCode::RTF, TExportTypeCode::DOC}) {
        SCOPED_TRACE(ExportTypeNumber(type));
        project_.SetExportTypeCode(type);
        project_.RecreateExportOptions();
        project_.ExportTables().Clear();
        AddTable("customers", out_->file("no/such/folder/a.rtf"));
        AddTable("customers", out_->file("plain file/b.rtf"));
        AddTable("customers", "c" + std::to_string(ExportTypeNumber(type)) + ".rtf");
        project_.PerformanceOptions().UseMultipleThreads = false;
        sink_.Clear();
        Run();
        for (int i : {0, 1}) {
            ASSERT_EQ(sink_.OfState(i, esFailed).size(), 1u) << i;
            EXPECT_EQ(sink_.OfState(i, esFailed)[0].Text->rfind("Cannot create file", 0), 0u)
                << *sink_.OfState(i, esFailed)[0].Text;
        }
        EXPECT_EQ(engine_.CompletedCount(), 1);
        EXPECT_TRUE(std::filesystem::exists(out_->file("c" + std::to_string(ExportTypeNumber(type)) + ".rtf")));
    }
}

TEST_F(ExportEngine, AFileOfTheRunIsNeverReplacedByALaterObject)
{
    project_.DeleteExistingExportFiles = true;
    project_.PerformanceOptions().UseMultipleThreads = false;
    AddTable("customers", "same.csv");
    AddTable("orders", "same.csv");
    Run();
    ASSERT_EQ(sink_.OfState(1, esFailed).size(), 1u);
    const std::string text = *sink_.OfState(1, esFailed)[0].Text;
    EXPECT_NE(text.find(out_->file("same.csv")), std::string::npos) << text;
    EXPECT_NE(text.find("'customers'"), std::string::npos) << text;
    ExpectSameAsPython("select * from customers order by 1", out_->file("same.csv"));

    // Two objects of one table give their BLOB files the same names.
    project_.SetExportTypeCode(TExportTypeCode::BlobFiles);
    project_.RecreateExportOptions();
    static_cast<TBlob2FileWriterProperties&>(*project_.ExportOptions()).DropFiles = true;
    project_.ExportTables().Clear();
    AddTable("all_types");
    TempDir once;
    project_.ExportDir = once.path().string();
    Run();
    TempDir twice;
    project_.ExportDir = twice.path().string();
    AddTable("all_types");
    sink_.Clear();
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1);
    ASSERT_EQ(sink_.OfState(1, esFailed).size(), 1u);
    EXPECT_NE(sink_.OfState(1, esFailed)[0].Text->find("was written by 'all_types'"), std::string::npos)
        << *sink_.OfState(1, esFailed)[0].Text;
    // The first object's files, whole.
    const std::vector<std::string> files = testsupport::ListFiles(once.path());
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(testsupport::ListFiles(twice.path()), files);
    for (const std::string& name : files)
        EXPECT_EQ(testsupport::ReadFile(twice.file(name)), testsupport::ReadFile(once.file(name))) << name;
}

TEST_F(ExportEngine, AnObjectThatFailsMidwayKeepsTheEarlierFileAndSaysSo)
{
    // Row 300 of midway holds a text in an integer column: the read fails there.
    project_.DeleteExistingExportFiles = true;
    AddTable("midway");
    testsupport::WriteFile(out_->file("midway.csv"), "earlier");
    Run();
    ASSERT_EQ(sink_.OfState(0, esFailed).size(), 1u);
    const std::string text = *sink_.OfState(0, esFailed)[0].Text;
    EXPECT_NE(text.find("The file '" + out_->file("midway.csv") + "' was not written; the earlier file is left as it was."),
              std::string::npos)
        << text;
    EXPECT_EQ(testsupport::ReadFile(out_->file("midway.csv")), "earlier");
    EXPECT_EQ(testsupport::ListFiles(out_->path()), std::vector<std::string>{"midway.csv"});
}

// An output whose lock cannot be taken fails its object with a message
// that names it, and so does one named as a lock file; nothing is written
// unlocked, and the other objects go on.
TEST_F(ExportEngine, AnOutputThatCannotBeLockedFailsItsObject)
{
    std::filesystem::create_directory(out_->file(".tarnwick-lock-n.csv.lock"));
    AddTable("numbers", "n.csv");
    AddTable("texts", ".tarnwick-lock-t.csv");
    AddTable("texts", "t.csv");
    project_.PerformanceOptions().UseMultipleThreads = false;
    Run();
    const struct {
        int object;
        std::string text;
    } failures[] = {
        {0, "Cannot lock \"" + out_->file("n.csv") + "\" for other processes"},
        {1, "The name '" + out_->file(".tarnwick-lock-t.csv") + "' is kept for the lock files of exports."},
    };
    for (const auto& f : failures) {
        ASSERT_EQ(sink_.OfState(f.object, esFailed).size(), 1u) << sink_.States(f.object);
        const std::string text = sink_.OfState(f.object, esFailed)[0].Text.value_or("");
        EXPECT_EQ(text.rfind(f.text, 0), 0u) << text;
    }
    EXPECT_EQ(engine_.CompletedCount(), 1);
    EXPECT_EQ(testsupport::ListFiles(out_->path()), (std::vector<std::string>{".tarnwick-lock-n.csv.lock", "t.csv"}));
}

TEST_F(ExportEngine, RelativeNamesLieInTheExportFolder)
{
    std::filesystem::create_directories(out_->path() / "a" / "b" / "sub");
    project_.ExportDir = (out_->path() / "a" / "b").string();
    project_.PerformanceOptions().UseMultipleThreads = false;
    AddTable("customers", "sub/x.csv");
    AddTable("orders", "../y.csv");
    AddTable("texts", "z.csv");
    // The process's own folder plays no part.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path("/");
    Run();
    std::filesystem::current_path(before);
    EXPECT_EQ(engine_.CompletedCount(), 3);
    EXPECT_EQ(testsupport::ListFiles(out_->path()),
              (std::vector<std::string>{"a", "a/b", "a/b/sub", "a/b/sub/x.csv", "a/b/z.csv", "a/y.csv"}));
    // The messages and the result text name full paths.
    EXPECT_EQ(*sink_.OfState(0, esFileCreated)[0].Text, out_->file("a/b/sub/x.csv"));
    EXPECT_NE(Summary().find("File written: " + out_->file("a/y.csv")), std::string::npos) << Summary();
}

// ---- One file for all objects ----

class SingleXmlFile : public ExportEngine {
protected:
    void SetUp() override
    {
        ExportEngine::SetUp();
        project_.SetExportTypeCode(TExportTypeCode::XML);
        project_.RecreateExportOptions();
        project_.UseSingleExportFile = true;
        project_.ExportFile = out_->file("all.xml");
    }
    // The file is a whole document with a table element per given name.
    void ExpectWholeDocument(const std::vector<std::string>& tables)
    {
        const char* const script = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(" ".join(sorted(set(child.tag for child in root))))
)PY";
        testsupport::CommandResult r = testsupport::RunPython(script, {out_->file("all.xml")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string want;
        for (const std::string& t : tables) want += (want.empty() ? "" : " ") + t;
        EXPECT_EQ(r.out, want + "\n");
    }
};

TEST_F(SingleXmlFile, OneWorkerWritesOneWholeDocument)
{
    AddTable("empty_table");
    AddTable("customers");
    AddTable("orders");
    AddTable("empty_table");
    Run();
    EXPECT_EQ(engine_.ThreadCount(), 1);
    EXPECT_EQ(engine_.CompletedCount(), 4);
    ExpectWholeDocument({"customers", "orders"});
}

TEST_F(SingleXmlFile, TheDocumentIsEndedWhenTheLastObjectFails)
{
    AddTable("customers");
    AddTable("gone_table");
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1);
    ExpectWholeDocument({"customers"});
}

// A stop ends the run as a failure of the object in work: the objects that
// completed are in the document, which replaces an earlier one.
TEST_F(SingleXmlFile, AStoppedRunKeepsTheObjectsThatCompleted)
{
    AddTable("customers");
    AddTable("numbers");
    AddTable("orders");
    testsupport::WriteFile(out_->file("all.xml"), "<earlier/>");
    project_.DeleteExistingExportFiles = true;
    sink_.Hook = [this](const TPostedMessage& m) {
        if (ProgressParamObjectIndex(m.WParam) == 1 && ProgressParamState(m.WParam) == esRowsWritten) engine_.Stop();
    };
    Run();
    EXPECT_TRUE(std::regex_match(sink_.States(1), kStoppedOrder)) << sink_.States(1);
    EXPECT_EQ(sink_.States(2), "");
    EXPECT_EQ(engine_.CompletedCount(), 1);
    ExpectWholeDocument({"customers"});
    EXPECT_EQ(testsupport::ListFiles(out_->path()), std::vector<std::string>{"all.xml"});
    EXPECT_NE(Summary().find("File written: " + out_->file("all.xml")), std::string::npos) << Summary();

    // Stopped before any object completed, it leaves the earlier document.
    testsupport::WriteFile(out_->file("all.xml"), "<earlier/>");
    project_.ExportTables().Clear();
    AddTable("numbers");
    sink_.Hook = [this](const TPostedMessage& m) {
        if (ProgressParamState(m.WParam) == esRowsWritten) engine_.Stop();
    };
    Run();
    EXPECT_EQ(testsupport::ReadFile(out_->file("all.xml")), "<earlier/>");
    EXPECT_EQ(testsupport::ListFiles(out_->path()), std::vector<std::string>{"all.xml"});
    EXPECT_EQ(Summary().find("File written"), std::string::npos) << Summary();
}

class AccessFile : public ExportEngine {
protected:
    void SetUp() override
    {
        ExportEngine::SetUp();
        ASSERT_TRUE(testsupport::HaveProgram("mdb-tables"));
        RegisterAccessDataWriter();
        project_.SetExportTypeCode(TExportTypeCode::MDB);
        project_.RecreateExportOptions();
        project_.ExportFile = out_->file("all.mdb");
    }
};

TEST_F(AccessFile, OneTableForEachObjectInOneFile)
{
    project_.PerformanceOptions().ThreadCount = 4;
    AddTable("customers").DestTableName = "Kunden";
    AddTable("empty_table").DestTableName = "Nothing";
    AddTable("order_lines").DestTableName = "Lines";
    Run();
    EXPECT_EQ(engine_.ThreadCount(), 1);
    EXPECT_EQ(engine_.CompletedCount(), 3);
    testsupport::CommandResult tables = testsupport::Run({"mdb-tables", "-1", out_->file("all.mdb")});
    EXPECT_EQ(tables.out, "Kunden\nLines\n");
    testsupport::CommandResult rows = testsupport::Run({"mdb-export", out_->file("all.mdb"), "Lines"});
    EXPECT_EQ(std::count(rows.out.begin(), rows.out.end(), '\n'), 5) << rows.out;  // header and four rows
}

// Replacing the database: the old one stays until the new one is complete,
// also when every object fails before or during its rows.
TEST_F(AccessFile, ReplacingKeepsTheOldDatabaseUntilTheNewOneIsComplete)
{
    AddTable("customers").DestTableName = "Old";
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    const std::string old = testsupport::ReadFile(out_->file("all.mdb"));
    auto tables = [&] { return testsupport::Run({"mdb-tables", "-1", out_->file("all.mdb")}).out; };

    project_.DeleteExistingExportFiles = true;
    const struct {
        const char* table;
        const char* filter;
    } failing[] = {
        {"gone_table", ""},   // before its rows: no such table
        {"all_types", ""},    // during its rows: the year 1 is no Access date
    };
    for (const auto& f : failing) {
        project_.ExportTables().Clear();
        TExportedObjectInfo& object = AddTable(f.table);
        object.DestTableName = "New";
        Run();
        EXPECT_EQ(engine_.CompletedCount(), 0) << f.table;
        EXPECT_EQ(testsupport::ReadFile(out_->file("all.mdb")), old) << f.table;
        EXPECT_EQ(testsupport::ListFiles(out_->path()), std::vector<std::string>{"all.mdb"}) << f.table;
    }
    EXPECT_NE(Summary().find("The file '" + out_->file("all.mdb") + "' was not written; the earlier file is left as "
                             "it was."),
              std::string::npos)
        << Summary();

    // Complete, the new database replaces the old one.
    project_.ExportTables().Clear();
    AddTable("orders").DestTableName = "New";
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    EXPECT_EQ(tables(), "New\n");
    EXPECT_EQ(testsupport::ListFiles(out_->path()), std::vector<std::string>{"all.mdb"});
}

// A database whose folder is not there: every object fails naming the file
// and the system's reason, and no file is said to be written.
TEST_F(AccessFile, ADatabaseInAMissingFolderFailsEveryObjectAndListsNoFile)
{
    const std::string file = out_->file("no/such/folder/Sales.mdb");
    project_.ExportFile = file;
    AddTable("customers").DestTableName = "Customers";
    AddTable("orders").DestTableName = "Orders";
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 0);
    for (int i : {0, 1}) {
        ASSERT_EQ(sink_.OfState(i, esFailed).size(), 1u) << sink_.States(i);
        const std::string text = *sink_.OfState(i, esFailed)[0].Text;
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_NE(text.find(SysErrorMessage(ENOENT)), std::string::npos) << text;
    }
    EXPECT_EQ(Summary().find("File written"), std::string::npos) << Summary();
    EXPECT_TRUE(testsupport::ListFiles(out_->path()).empty());
}

// ---- One file for all objects: what the run says is what the file holds ----

class OneFileRun : public ExportEngine {
protected:
    void SetUp() override
    {
        ExportEngine::SetUp();
        RegisterAccessDataWriter();
        ASSERT_TRUE(testsupport::HaveProgram("mdb-tables"));
        ASSERT_TRUE(testsupport::HaveProgram("xmllint"));
        project_.PerformanceOptions().UseMultipleThreads = false;
    }
    // One file of the type in the output folder, with its schema for XML.
    std::string Use(TExportTypeCode type)
    {
        project_.SetExportTypeCode(type);
        project_.RecreateExportOptions();
        if (type == TExportTypeCode::XML) {
            project_.UseSingleExportFile = true;
            static_cast<TXMLWriterProperties&>(*project_.ExportOptions()).CenerateXsd = true;
        }
        project_.ExportFile = out_->file(type == TExportTypeCode::XML ? "all.xml" : "all.mdb");
        return project_.ExportFile;
    }
    TExportedObjectInfo& Add(const std::string& table, const std::string& dest = {})
    {
        TExportedObjectInfo& object = AddTable(table);
        object.DestTableName = dest.empty() ? table : dest;
        return object;
    }
    // The tables of the file and their rows, "name rows" a line, as mdbtools
    // read a database and xml.etree a document that xmllint finds valid
    // against its schema.
    std::string Contents(const std::string& file)
    {
        if (ExtractFileExt(file) == ".mdb") {
            std::string lines;
            std::istringstream tables(testsupport::Run({"mdb-tables", "-1", file}).out);
            for (std::string table; std::getline(tables, table);)
                lines += table + " " + Trim(testsupport::Run({"mdb-count", file, table}).out) + "\n";
            return lines;
        }
        const testsupport::CommandResult lint =
            testsupport::Run({"xmllint", "--noout", "--schema", ChangeFileExt(file, ".xsd"), file});
        if (lint.exitCode != 0) return "xmllint: " + lint.err;
        const char* const script = R"PY(
import sys, xml.etree.ElementTree as ET
for table in ET.parse(sys.argv[1]).getroot():
    print(table.tag, len(table))
)PY";
        return testsupport::RunPython(script, {file}).out;
    }
};

// The objects that completed are in the file, which takes its name; the one
// that failed inside the writer (a name Access refuses, a date Access cannot
// hold) or while its rows were read leaves nothing in it. The same with or
// without an earlier file, which a complete object replaces.
TEST_F(OneFileRun, TheObjectsThatCompletedAreWrittenAndAFailedOneLeavesNothing)
{
    const struct {
        TExportTypeCode type;
        const char* table;
        const char* dest;
    } failing[] = {
        {TExportTypeCode::XML, "midway", ""},            // a text in an integer column, row 300
        {TExportTypeCode::MDB, "midway", ""},
        {TExportTypeCode::MDB, "all_types", ""},         // the year 1 is no Access date
        {TExportTypeCode::MDB, "customers", "bad]name"}, // refused before its table is made
    };
    for (const auto& f : failing) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(f.table) + (earlier ? " with an earlier file" : " without one") + " into " +
                         std::to_string(ExportTypeNumber(f.type)));
            out_ = std::make_unique<TempDir>();
            project_.ExportDir = out_->path().string();
            const std::string file = Use(f.type);
            if (earlier) {
                project_.ExportTables().Clear();
                Add("orders");
                project_.DeleteExistingExportFiles = false;
                Run();
                ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
            }
            project_.ExportTables().Clear();
            Add("numbers");
            Add(f.table, f.dest);
            Add("texts");
            project_.DeleteExistingExportFiles = true;
            sink_.Clear();
            Run();
            EXPECT_EQ(engine_.StartedCount(), 3);
            EXPECT_EQ(engine_.CompletedCount(), 2);
            EXPECT_TRUE(std::regex_match(sink_.States(0), kRowsOrder)) << sink_.States(0);
            EXPECT_TRUE(std::regex_match(sink_.States(1), kFailedOrder)) << sink_.States(1);
            EXPECT_TRUE(std::regex_match(sink_.States(2), kRowsOrder)) << sink_.States(2);
            EXPECT_EQ(Contents(file), "numbers 2500\ntexts 6\n");
            const std::string summary = Summary();
            EXPECT_NE(summary.find("File written: " + file), std::string::npos) << summary;
            EXPECT_NE(summary.find("1 object(s) has been failed."), std::string::npos) << summary;
        }
    }
}

// A file that cannot take its name when the run ends (a folder holds it):
// no object is in a file, so none counts as exported, and each says why.
TEST_F(OneFileRun, WhenTheFileIsNotWrittenNoObjectInItCountsAsExported)
{
    for (const TExportTypeCode type : {TExportTypeCode::XML, TExportTypeCode::MDB}) {
        SCOPED_TRACE(ExportTypeNumber(type));
        out_ = std::make_unique<TempDir>();
        project_.ExportDir = out_->path().string();
        const std::string file = Use(type);
        std::filesystem::create_directories(file);
        project_.ExportTables().Clear();
        Add("numbers");
        Add("texts");
        sink_.Clear();
        Run();
        EXPECT_EQ(engine_.StartedCount(), 2);
        EXPECT_EQ(engine_.CompletedCount(), 0);
        for (int i : {0, 1}) {
            EXPECT_TRUE(std::regex_match(sink_.States(i), kCompletedThenFailedOrder)) << sink_.States(i);
            ASSERT_EQ(sink_.OfState(i, esFailed).size(), 1u);
            const std::string text = *sink_.OfState(i, esFailed)[0].Text;
            EXPECT_NE(text.find(SysErrorMessage(EISDIR)), std::string::npos) << text;
            EXPECT_NE(text.find("The file '" + file + "' was not written."), std::string::npos) << text;
        }
        const std::string summary = Summary();
        EXPECT_NE(summary.find("0 of 2 object(s) has been exported successfully.\r\n2 object(s) has been failed."),
                  std::string::npos)
            << summary;
        EXPECT_EQ(summary.find("File written"), std::string::npos) << summary;
        EXPECT_TRUE(std::filesystem::is_directory(file));
    }
}

TEST_F(ExportEngine, FixedWidthColumnsComeFromTheObjectsFields)
{
    project_.SetExportTypeCode(TExportTypeCode::Text);
    project_.RecreateExportOptions();
    // Aliases keep SQLite's driver from naming the columns "customers.id".
    TExportedObjectInfo& object = AddQuery("select id as id, name as name from customers order by id", "customers.txt");
    object.TextAllowUserDefinedWidths = true;
    struct Field {
        const char* name;
        bool exported;
        int start;
        int width;
    };
    for (const Field f : {Field{"id", true, 1, 4}, Field{"city", false, 5, 10}, Field{"name", true, 5, 7}}) {
        TExportFieldItem& item = *object.Fields().Add();
        item.FieldName = f.name;
        item.Exported = f.exported;
        item.TextStart = f.start;
        item.TextWidth = f.width;
    }
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    const char* const script = R"PY(
import sqlite3, sys
lines = open(sys.argv[2], encoding="utf-8", newline="").read().split("\r\n")
assert lines[-1] == "", lines[-1]
want = [(str(i), n[:7]) for i, n in sqlite3.connect(sys.argv[1]).execute("select id, name from customers order by 1")]
got = [(l[0:4].strip(), l[4:11].strip()) for l in lines[:-1]]
assert all(len(l) == 11 for l in lines[:-1]), lines
assert got == want, (got, want)
)PY";
    testsupport::CommandResult r = testsupport::RunPython(script, {db_->path, out_->file("customers.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST_F(ExportEngine, BlobFilesGoToTheObjectsFolderOrElseTheExportFolder)
{
    project_.SetExportTypeCode(TExportTypeCode::BlobFiles);
    project_.RecreateExportOptions();
    for (const char* folder : {"", "blobs"}) {
        project_.ExportTables().Clear();
        TExportedObjectInfo& object = AddTable("all_types");
        object.FilterSql = "id = 1";
        object.Fields().Add()->FieldName = "bin";
        object.Fields().GetItem(0)->Exported = true;
        object.ExportDir = *folder ? out_->file(folder) : "";
        Run();
        EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(*folder ? out_->path() / folder : out_->path()))
            files += entry.is_regular_file();
        EXPECT_EQ(files, 1) << folder;
    }
}

// A BLOB export of a table without a large object writes no file and says
// why, on the object's line and in the summary.
TEST_F(ExportEngine, ABlobExportOfATableWithoutBlobsSaysWhyNoFileWasWritten)
{
    project_.SetExportTypeCode(TExportTypeCode::BlobFiles);
    project_.RecreateExportOptions();
    AddTable("numbers").ExportDir = out_->file("blobs");
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    const std::string note =
        "No column is a BLOB (a large object such as image, varbinary(max), text or ntext), so no file was written.";
    ASSERT_TRUE(sink_.OfState(0, esCompleted).at(0).Text.has_value());
    EXPECT_EQ(*sink_.OfState(0, esCompleted).at(0).Text, note);
    EXPECT_NE(Summary().find("\r\n'numbers': " + note + "\r\n"), std::string::npos) << Summary();
    EXPECT_FALSE(std::filesystem::exists(out_->path() / "blobs"));
}

// ---- Names that are links, FIFOs or devices ----

// A link another account made in a shared folder (sticky, every account may
// write it) to the user's workbook is not followed, as the system would not
// follow it: the export that names it fails saying so, with or without
// "Delete files if exist", and the workbook keeps its one sheet.
TEST_F(ExportEngine, ALinkAnotherAccountMadeInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link that belongs to another account";
    project_.SetExportTypeCode(TExportTypeCode::XLS);
    project_.RecreateExportOptions();
    const std::string base = std::filesystem::canonical(out_->path()).string() + "/";
    ASSERT_TRUE(ForceDirectories(base + "home"));
    project_.ExportDir = base + "home";
    AddTable("texts", "budget.xls").DestTableName = "budget";
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    const std::string budget = testsupport::ReadFile(base + "home/budget.xls");
    const std::string drop = base + "drop";
    ASSERT_EQ(mkdir(drop.c_str(), 0700), 0);
    ASSERT_EQ(chmod(drop.c_str(), 01777), 0);
    ASSERT_EQ(symlink((base + "home/budget.xls").c_str(), (drop + "/report.xls").c_str()), 0);
    ASSERT_EQ(lchown((drop + "/report.xls").c_str(), 4243, 4243), 0);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "adding a sheet");
        project_.ExportTables().Clear();
        sink_.Clear();
        project_.DeleteExistingExportFiles = replace;
        project_.ExportDir = drop;
        AddTable("numbers", "report.xls").DestTableName = "report";
        Run();
        EXPECT_EQ(engine_.CompletedCount(), 0);
        ASSERT_EQ(sink_.OfState(0, esFailed).size(), 1u) << sink_.States(0);
        EXPECT_EQ(sink_.OfState(0, esFailed)[0].Text.value_or(""),
                  "The link \"" + drop + "/report.xls\" is not followed: another account made it in the shared "
                  "folder \"" + drop + "/\".");
        EXPECT_EQ(testsupport::ReadFile(base + "home/budget.xls"), budget);
        EXPECT_EQ(testsupport::ListEntries(base + "home"), std::vector<std::string>{"budget.xls"});
        EXPECT_EQ(testsupport::ListEntries(drop), std::vector<std::string>{"report.xls"});
        EXPECT_EQ(testsupport::NodeType(drop + "/report.xls"), "link");
    }
}

// A link's relative target is reached from the link's real folder, as the
// system reaches it: "book.csv" -> "../shared/book.csv" in a folder named
// through a link writes the "shared" beside that real folder, never the one
// beside the link to it; the link stays a link.
TEST_F(ExportEngine, ALinksTargetIsTheFileTheSystemReaches)
{
    const std::string base = std::filesystem::canonical(out_->path()).string() + "/";
    ASSERT_TRUE(ForceDirectories(base + "real/sub") && ForceDirectories(base + "real/shared") &&
                ForceDirectories(base + "shared"));
    std::filesystem::create_directory_symlink(base + "real/sub", base + "via");
    std::filesystem::create_symlink("../shared/book.csv", base + "real/sub/book.csv");
    testsupport::WriteFile(base + "real/shared/book.csv", "earlier");
    testsupport::WriteFile(base + "shared/book.csv", "beside the link to the folder");
    project_.DeleteExistingExportFiles = true;
    project_.ExportDir = base + "via";
    AddTable("texts", "book.csv");
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    ExpectSameAsPython("select * from texts order by 1", base + "real/shared/book.csv");
    EXPECT_EQ(*sink_.OfState(0, esFileCreated)[0].Text, base + "real/shared/book.csv");
    EXPECT_EQ(testsupport::ReadFile(base + "shared/book.csv"), "beside the link to the folder");
    EXPECT_EQ(testsupport::NodeType(base + "real/sub/book.csv"), "link");
}

// What an export writes, side files and parts included, never replaces a
// FIFO or a device, named as it is or through a link, whatever "Delete
// files if exist" says: the object fails naming the path, the node stays
// as it was and nothing of the object is left.
class NoFileOutputs : public ExportEngine {
protected:
    static void SetUpTestSuite()
    {
        ExportEngine::SetUpTestSuite();
        RegisterAccessDataWriter();
    }
    enum class TNode { Fifo, LinkToDevice };

    // For each export type and each kind of file it writes, a node of that
    // kind where the file would go.
    void ExpectEveryOutputRefused(TNode kind)
    {
        struct TCase {
            const char* what;
            TExportTypeCode type;
            const char* table;
            const char* file;  // the object's file, or the run's one file
            const char* node;  // the name that is no file
            bool replace;
            std::function<void(TDataWriterProperties&, TExportedObjectInfo&)> setup;
        };
        const auto none = [](TDataWriterProperties&, TExportedObjectInfo&) {};
        const auto split = [](TDataWriterProperties&, TExportedObjectInfo& object) {
            object.UseMultipleFiles = true;
            object.RecordsPerFile = 1000;
        };
        const auto schema = [](TDataWriterProperties& props, TExportedObjectInfo&) {
            static_cast<TXMLWriterProperties&>(props).CenerateXsd = true;
        };
        const auto blobs = [](TDataWriterProperties& props, TExportedObjectInfo& object) {
            auto& blob = static_cast<TBlob2FileWriterProperties&>(props);
            blob.DropFiles = true;
            blob.FileNameTemplate = "{row_index}.bin";
            object.FilterSql = "id = 1";
            object.Fields().Add()->FieldName = "bin";
            object.Fields().GetItem(0)->Exported = true;
        };
        const auto table = [](TDataWriterProperties&, TExportedObjectInfo& object) { object.DestTableName = "t"; };
        std::vector<TCase> cases = {
            {"a file", TExportTypeCode::CSV, "texts", "texts.csv", "texts.csv", true, none},
            {"a split export's second part", TExportTypeCode::CSV, "numbers", "numbers.csv", "numbers1.csv", true,
             split},
            {"a table's memo file", TExportTypeCode::DBF, "long_texts", "long.dbf", "long.dbt", true, none},
            {"a document's schema", TExportTypeCode::XML, "texts", "texts.xml", "texts.xsd", true, schema},
            {"a BLOB file", TExportTypeCode::BlobFiles, "all_types", "", "0.bin", true, blobs},
            {"an Access database replaced", TExportTypeCode::MDB, "texts", "all.mdb", "all.mdb", true, table},
        };
        // Opened to add to it, a FIFO would wait for a writer: through a link
        // to a device only.
        if (kind == TNode::LinkToDevice) {
            cases.push_back({"a workbook that takes a sheet", TExportTypeCode::XLS, "texts", "book.xls", "book.xls",
                             false, none});
            cases.push_back({"an Access database that takes a table", TExportTypeCode::MDB, "texts", "all.mdb",
                             "all.mdb", false, table});
        }
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.what);
            out_ = std::make_unique<TempDir>();
            const std::string base = std::filesystem::canonical(out_->path()).string() + "/";
            const std::string node = base + c.node;
            std::string reached = node;
            if (kind == TNode::Fifo) {
                ASSERT_EQ(mkfifo(node.c_str(), 0644), 0);
            } else {
                // A device of our own with the numbers of /dev/null; the real
                // one is never touched.
                reached = base + "null";
                ASSERT_EQ(mknod(reached.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                ASSERT_EQ(symlink("null", node.c_str()), 0);
            }
            const std::vector<std::string> before = testsupport::ListEntries(base);
            project_.SetExportTypeCode(c.type);
            project_.RecreateExportOptions();
            project_.ExportDir = base;
            project_.ExportFile = base + c.file;
            project_.DeleteExistingExportFiles = c.replace;
            project_.ExportTables().Clear();
            TExportedObjectInfo& object = AddTable(c.table, c.file);
            c.setup(*project_.ExportOptions(), object);
            sink_.Clear();
            Run();
            EXPECT_EQ(engine_.CompletedCount(), 0);
            const auto failed = sink_.OfState(0, esFailed);
            EXPECT_EQ(failed.size(), 1u) << sink_.States(0);
            const std::string text = failed.empty() ? std::string() : failed[0].Text.value_or("");
            const std::string said =
                kind == TNode::Fifo ? "\"" + node + "\" is a FIFO (named pipe), not a file"
                                    : "\"" + node + "\" leads to \"" + reached + "\", which is a device, not a file";
            EXPECT_NE(text.find(said), std::string::npos) << text;
            EXPECT_EQ(testsupport::NodeType(reached), kind == TNode::Fifo ? "fifo" : "device 1,3");
            EXPECT_EQ(testsupport::ListEntries(base), before);
        }
    }
};

TEST_F(NoFileOutputs, AFifoIsNeverReplaced)
{
    ExpectEveryOutputRefused(TNode::Fifo);
}

TEST_F(NoFileOutputs, ADeviceIsNeverReplacedThroughALink)
{
    const std::string probe = out_->file("probe");
    if (mknod(probe.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "devices of our own cannot be made here (mknod needs root)";
    ExpectEveryOutputRefused(TNode::LinkToDevice);
}

// Another account's links in a shared folder (sticky, every account may
// write it), met anywhere on the way to an output file or swapped in after
// the file was checked, never lead an export into the user's own folder:
// the user's files stay byte for byte as they were and nothing is added
// beside them.
class SharedFolderLinks : public ExportEngine {
protected:
    static constexpr uid_t kFolderOwner = 4242;
    static constexpr uid_t kOther = 4243;

    static void SetUpTestSuite()
    {
        ExportEngine::SetUpTestSuite();
        RegisterAccessDataWriter();
    }
    void SetUp() override
    {
        ExportEngine::SetUp();
        base_ = std::filesystem::canonical(out_->path()).string() + "/";
        docs_ = base_ + "home/docs";
        shared_ = base_ + "drop";
        ASSERT_TRUE(ForceDirectories(docs_));
        ASSERT_EQ(chmod(out_->path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared_.c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    }

    // A link the other account made.
    static void OthersLink(const std::string& target, const std::string& link)
    {
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
        ASSERT_EQ(lchown(link.c_str(), kOther, kOther), 0) << link;
    }
    // A file's size and a hash of its bytes.
    static std::string Fingerprint(const std::string& file)
    {
        const std::string bytes = testsupport::ReadFile(file);
        return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    // Every entry below a folder, not through links: a file as its size and
    // a hash of its bytes, a link as its target.
    static std::map<std::string, std::string> Contents(const std::string& folder)
    {
        std::map<std::string, std::string> contents;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().string().substr(folder.size());
            if (entry.is_symlink())
                contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
            else if (entry.is_directory())
                contents[name] = "/";
            else
                contents[name] = Fingerprint(entry.path().string());
        }
        return contents;
    }
    void Export(TExportTypeCode type, const std::string& folder, const std::string& table, const std::string& file,
                bool replace, const std::function<void(TDataWriterProperties&, TExportedObjectInfo&)>& setup = {})
    {
        project_.SetExportTypeCode(type);
        project_.RecreateExportOptions();
        project_.ExportDir = folder;
        project_.ExportFile = folder + "/" + file;
        project_.DeleteExistingExportFiles = replace;
        project_.ExportTables().Clear();
        TExportedObjectInfo& object = AddTable(table, file);
        if (setup) setup(*project_.ExportOptions(), object);
        sink_.Clear();
        Run();
    }
    std::string Failure()
    {
        const auto failed = sink_.OfState(0, esFailed);
        return failed.empty() ? std::string() : failed[0].Text.value_or("");
    }
    // The user's earlier exports: a file of every type in their folder.
    void MakeUsersFiles()
    {
        const auto named = [](const char* name) {
            return [name](TDataWriterProperties&, TExportedObjectInfo& object) { object.DestTableName = name; };
        };
        Export(TExportTypeCode::CSV, docs_, "texts", "budget.csv", true);
        Export(TExportTypeCode::XLS, docs_, "texts", "budget.xls", true, named("budget"));
        Export(TExportTypeCode::MDB, docs_, "texts", "budget.mdb", true, named("budget"));
        Export(TExportTypeCode::DBF, docs_, "long_texts", "long.dbf", true);
        testsupport::WriteFile(docs_ + "/f0.bin", "the user's own");
        ASSERT_EQ(testsupport::ListEntries(docs_), (std::vector<std::string>{"budget.csv", "budget.mdb", "budget.xls",
                                                                             "f0.bin", "long.dbf", "long.dbt"}));
    }

    std::string base_;
    std::string docs_;
    std::string shared_;
};

// The other account's link "reports" to the user's folder, used as the
// export folder or reached through the user's own link to it, and its link
// "sub" used as a folder of a BLOB file's template: every type fails naming
// that link, whether it would replace a file or add a sheet or a table to
// one.
TEST_F(SharedFolderLinks, AFolderLinkOnTheWayIsNotFollowed)
{
    if (::geteuid() != 0) TW_SKIP_UNPRIVILEGED("needs root to give folders and links to other accounts");
    MakeUsersFiles();
    OthersLink(docs_, shared_ + "/reports");
    OthersLink(docs_, shared_ + "/sub");
    ASSERT_EQ(symlink((shared_ + "/reports").c_str(), (base_ + "home/to-reports").c_str()), 0);
    const auto named = [](TDataWriterProperties&, TExportedObjectInfo& object) { object.DestTableName = "more"; };
    const auto blobs = [](TDataWriterProperties& props, TExportedObjectInfo& object) {
        auto& blob = static_cast<TBlob2FileWriterProperties&>(props);
        blob.DropFiles = true;
        blob.FileNameTemplate = "sub/f{row_index}.bin";
        object.Fields().Add()->FieldName = "bin";
        object.Fields().GetItem(0)->Exported = true;
    };
    const std::string reports = "The link \"" + shared_ + "/reports\" is not followed: another account made it in "
                                "the shared folder \"" + shared_ + "/\".";
    const struct {
        const char* what;
        TExportTypeCode type;
        std::string folder;
        const char* table;
        const char* file;
        bool replace;
        std::function<void(TDataWriterProperties&, TExportedObjectInfo&)> setup;
        std::string refusal;
    } cases[] = {
        {"a text file replaced", TExportTypeCode::CSV, shared_ + "/reports", "numbers", "budget.csv", true, {},
         reports},
        {"through the user's own link", TExportTypeCode::CSV, base_ + "home/to-reports", "numbers", "budget.csv",
         true, {}, reports},
        {"a workbook taking a sheet", TExportTypeCode::XLS, shared_ + "/reports", "texts", "budget.xls", false,
         named, reports},
        {"a workbook replaced", TExportTypeCode::XLS, shared_ + "/reports", "texts", "budget.xls", true, named,
         reports},
        {"an Access database taking a table", TExportTypeCode::MDB, shared_ + "/reports", "texts", "budget.mdb",
         false, named, reports},
        {"a table and its memo file replaced", TExportTypeCode::DBF, shared_ + "/reports", "long_texts", "long.dbf",
         true, {}, reports},
        {"BLOB files below a folder link", TExportTypeCode::BlobFiles, shared_, "all_types", "", true, blobs,
         "The link \"" + shared_ + "/sub\" is not followed: another account made it in the shared folder \"" +
             shared_ + "/\"."},
    };
    const auto before = Contents(docs_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Export(c.type, c.folder, c.table, c.file, c.replace, c.setup);
        EXPECT_EQ(engine_.CompletedCount(), 0);
        EXPECT_NE(Failure().find(c.refusal), std::string::npos) << Failure() << "\n" << sink_.States(0);
        EXPECT_EQ(Contents(docs_), before);
    }
    EXPECT_EQ(testsupport::ListEntries(shared_), (std::vector<std::string>{"reports", "sub"}));
}

// An Access database that takes a table is opened as the file its name was
// checked to be: when the other account puts a link to the user's database
// over its own file's name between the check and the open, the object
// fails and the user's database stays as it was, in a shared folder (where
// the link is not followed) as in a folder without the sticky bit (where
// it leads to another file than the one checked).
TEST_F(SharedFolderLinks, ADatabaseSwappedAfterItsCheckIsNotWritten)
{
    if (::geteuid() != 0) TW_SKIP_UNPRIVILEGED("needs root to give folders and links to other accounts");
    const auto named = [](const char* name) {
        return [name](TDataWriterProperties&, TExportedObjectInfo& object) { object.DestTableName = name; };
    };
    Export(TExportTypeCode::MDB, docs_, "texts", "budget.mdb", true, named("budget"));
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    const std::string users = Fingerprint(docs_ + "/budget.mdb");
    for (const mode_t mode : {01777, 0777}) {
        SCOPED_TRACE(mode == 01777 ? "a shared folder" : "a folder without the sticky bit");
        const std::string folder = shared_ + (mode == 01777 ? "/sticky" : "/open");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        // The other account's database, which the user may add to.
        Export(TExportTypeCode::MDB, folder, "numbers", "budget.mdb", true, named("theirs"));
        ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
        ASSERT_EQ(chown((folder + "/budget.mdb").c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod((folder + "/budget.mdb").c_str(), 0666), 0);
        OthersLink(docs_ + "/budget.mdb", folder + "/.swap");
        // Once the writer has checked the name: the link goes over it.
        std::atomic<bool> swapped{false};
        sink_.Hook = [&](const TPostedMessage& m) {
            if (ProgressParamState(m.WParam) == esFileCreated && !swapped.exchange(true))
                ::rename((folder + "/.swap").c_str(), (folder + "/budget.mdb").c_str());
        };
        Export(TExportTypeCode::MDB, folder, "texts", "budget.mdb", false, named("more"));
        sink_.Hook = nullptr;
        EXPECT_TRUE(swapped);
        EXPECT_EQ(engine_.CompletedCount(), 0) << sink_.States(0);
        EXPECT_NE(Failure().find("budget.mdb"), std::string::npos) << Failure();
        EXPECT_EQ(Fingerprint(docs_ + "/budget.mdb"), users);
        EXPECT_EQ(testsupport::ListEntries(docs_), std::vector<std::string>{"budget.mdb"});
    }
}

// A workbook that takes a sheet is copied from the file its name was
// checked to be. The other account swaps its own workbook and its link to
// the user's workbook over the name as fast as it can while exports add a
// sheet, until the export has its copy: no export's workbook ever holds the
// user's sheet, and the user's workbook stays as it was.
TEST_F(SharedFolderLinks, AWorkbookSwappedWhileItIsCheckedIsNotCopied)
{
    if (::geteuid() != 0) TW_SKIP_UNPRIVILEGED("needs root to give folders and links to other accounts");
    const auto named = [](const char* name) {
        return [name](TDataWriterProperties&, TExportedObjectInfo& object) { object.DestTableName = name; };
    };
    Export(TExportTypeCode::XLS, docs_, "texts", "budget.xls", true, named("usersownsheet"));
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    const std::string users = Fingerprint(docs_ + "/budget.xls");
    const std::string name = shared_ + "/budget.xls";
    Export(TExportTypeCode::XLS, shared_, "numbers", "budget.xls", true, named("theirs"));
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    // The other account's workbook and link, each kept under a second name
    // that the swaps link anew.
    ASSERT_EQ(rename(name.c_str(), (shared_ + "/.file").c_str()), 0);
    ASSERT_EQ(chown((shared_ + "/.file").c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod((shared_ + "/.file").c_str(), 0666), 0);
    OthersLink(docs_ + "/budget.xls", shared_ + "/.link");
    // A rename onto a name of the same file leaves both names.
    const auto put = [&](const char* which) {
        const std::string spare = shared_ + "/.spare";
        ::unlink(spare.c_str());
        return ::link((shared_ + "/" + which).c_str(), spare.c_str()) == 0 &&
               ::rename(spare.c_str(), name.c_str()) == 0;
    };
    const std::string seen = base_ + "seen/";
    ASSERT_TRUE(ForceDirectories(seen));
    int completed = 0;
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(put(".file"));
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop.load()) {
                put(".link");
                put(".file");
            }
        });
        // The export has its copy: the name stays for the commit.
        std::atomic<bool> stopped{false};
        sink_.Hook = [&](const TPostedMessage& m) {
            if (ProgressParamState(m.WParam) != esFileCreated || stopped.exchange(true)) return;
            stop = true;
            swapper.join();
        };
        Export(TExportTypeCode::XLS, shared_, "texts", "budget.xls", false, named("more"));
        sink_.Hook = nullptr;
        if (!stopped) {
            stop = true;
            swapper.join();
        }
        if (engine_.CompletedCount() == 0) continue;
        testsupport::WriteFile(seen + std::to_string(completed++) + ".xls", testsupport::ReadFile(name));
    }
    ASSERT_GT(completed, 0);
    // Each workbook an export completed, as xlrd reads it: the other
    // account's sheet and the new one.
    const char* const script = R"PY(
import os, sys, xlrd
for name in sorted(os.listdir(sys.argv[1])):
    print(xlrd.open_workbook(os.path.join(sys.argv[1], name)).sheet_names())
)PY";
    const testsupport::CommandResult r = testsupport::RunPython(script, {seen});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (int i = 0; i < completed; ++i) expected += "['theirs', 'more']\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(Fingerprint(docs_ + "/budget.xls"), users);
    EXPECT_EQ(testsupport::ListEntries(docs_), std::vector<std::string>{"budget.xls"});
}

// A file is given its name in the folder it was made in: when the other
// account's own folder, the export folder, is replaced by its link to the
// user's folder after the files were made, neither a file committed alone
// nor a table with its memo file goes into the user's folder.
TEST_F(SharedFolderLinks, AFolderSwappedBeforeTheRenameKeepsTheUsersFiles)
{
    if (::geteuid() != 0) TW_SKIP_UNPRIVILEGED("needs root to give folders and links to other accounts");
    MakeUsersFiles();
    const auto before = Contents(docs_);
    const struct {
        const char* what;
        TExportTypeCode type;
        const char* table;
        const char* file;
    } cases[] = {
        {"a file committed alone", TExportTypeCode::CSV, "numbers", "budget.csv"},
        {"a table and its memo file", TExportTypeCode::DBF, "long_texts", "long.dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reports = shared_ + "/reports";
        std::filesystem::remove_all(reports);
        std::filesystem::remove_all(shared_ + "/moved");
        ASSERT_EQ(mkdir(reports.c_str(), 0777), 0);
        ASSERT_EQ(chown(reports.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(reports.c_str(), 0777), 0);
        std::atomic<bool> swapped{false};
        sink_.Hook = [&](const TPostedMessage& m) {
            if (ProgressParamState(m.WParam) != esFileCreated || swapped.exchange(true)) return;
            ::rename(reports.c_str(), (shared_ + "/moved").c_str());
            OthersLink(docs_, reports);
        };
        Export(c.type, reports, c.table, c.file, true);
        sink_.Hook = nullptr;
        EXPECT_TRUE(swapped);
        EXPECT_EQ(Contents(docs_), before) << sink_.States(0) << " " << Failure();
        ASSERT_EQ(testsupport::NodeType(reports), "link");
        std::filesystem::remove(reports);
    }
}

// The engine's side of the shared file, seen through a writer that only
// records what it is asked to do (with the Access writer's traits: one file
// per run).
std::vector<std::string>& ProtocolLog()
{
    static std::vector<std::string> log;
    return log;
}

class TProtocolProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits = TAccessWriterProperties::Traits;
    TProtocolProperties() { Implements<IFileWritable>(&file_); }

private:
    TFileWritableImplClass file_;
};

class TProtocolWriter : public TCoreDataWriter, public IMultiObjectWritable {
public:
    TProtocolWriter() { Implements<IMultiObjectWritable>(static_cast<IMultiObjectWritable*>(this)); }
    std::unique_ptr<TDataWriterProperties> CreateProperties() override
    {
        return std::make_unique<TProtocolProperties>();
    }
    void OpenFile(const std::string&, TDataSet& dataSet) override
    {
        ProtocolLog().push_back("rows of " + dataSet.Fields(0).FieldName());
    }
    void CloseFile() override {}
    void WriteRecord(TDataSet&) override {}
    // As the Access writer it stands in for.
    bool WritesFileInPlace() const override { return true; }
    void BeginObjects() override { ProtocolLog().push_back("begin"); }
    void EndObjects() override { ProtocolLog().push_back("end"); }
};

class SharedFileProtocol : public ExportEngine {
protected:
    void SetUp() override
    {
        ExportEngine::SetUp();
        RegisterDataWriter<TProtocolWriter, TProtocolProperties>(TExportTypeCode::MDB);
        project_.SetExportTypeCode(TExportTypeCode::MDB);
        project_.RecreateExportOptions();
        project_.ExportFile = out_->file("all.mdb");
        ProtocolLog().clear();
    }
    void TearDown() override
    {
        ExportEngine::TearDown();
        RegisterAccessDataWriter();
    }
    std::string Log() const
    {
        std::string s;
        for (const std::string& line : ProtocolLog()) s += (s.empty() ? "" : ", ") + line;
        return s;
    }
};

TEST_F(SharedFileProtocol, BegunBeforeTheFirstRowsAndEndedAfterTheLastObject)
{
    AddTable("empty_table");
    AddTable("customers");
    AddTable("texts");
    AddTable("empty_table");
    Run();
    EXPECT_EQ(Log(), "begin, rows of id, rows of id, end");
}

TEST_F(SharedFileProtocol, EndedOnceWhenTheLastObjectFailsOrTheRunStops)
{
    AddTable("customers");
    AddTable("gone_table");
    Run();
    EXPECT_EQ(Log(), "begin, rows of id, end");

    ProtocolLog().clear();
    project_.ExportTables().GetItem(1)->TableName = "numbers";
    AddTable("texts");
    sink_.Hook = [this](const TPostedMessage& m) {
        if (ProgressParamObjectIndex(m.WParam) == 1 && ProgressParamState(m.WParam) == esRowsWritten) engine_.Stop();
    };
    Run();
    EXPECT_EQ(Log(), "begin, rows of id, rows of id, end");
}

// A writer of a library the engine does not know: its settings declare the
// traits and take the object's values; nothing else names it.
class TSheetProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .DestTableName = true,
                                              .DataFormats = false};
    TSheetProperties() { Implements<IFileWritable>(&file_); }
    void TakeObjectValues(const TExportObjectContext& context) override
    {
        Sheet = context.Object.DestTableName + (context.Object.DropExistingDestTable ? " (replaced)" : "");
    }
    std::string Sheet;

private:
    TFileWritableImplClass file_;
};

class TSheetWriter : public TCoreDataWriter {
public:
    std::unique_ptr<TDataWriterProperties> CreateProperties() override
    {
        return std::make_unique<TSheetProperties>();
    }
    void OpenFile(const std::string& fileName, TDataSet&) override
    {
        ProtocolLog().push_back(ExtractFileName(CurrentFileName()) + ": " +
                                static_cast<const TSheetProperties&>(Properties()).Sheet);
    }
    void CloseFile() override {}
    void WriteRecord(TDataSet&) override {}
};

TEST_F(ExportEngine, AWriterJoinsByItsRegistrationAlone)
{
    ASSERT_FALSE(ExportTypeHasDestTableName(TExportTypeCode::DBF));
    RegisterDataWriter<TSheetWriter, TSheetProperties>(TExportTypeCode::DBF);
    EXPECT_TRUE(ExportTypeHasDestTableName(TExportTypeCode::DBF));
    EXPECT_TRUE(ExportTypeHasDestFileName(TExportTypeCode::DBF));
    project_.SetExportTypeCode(TExportTypeCode::DBF);
    project_.RecreateExportOptions();
    project_.PerformanceOptions().UseMultipleThreads = false;
    ProtocolLog().clear();
    AddTable("customers", "customers.dbf").DestTableName = "Clients";
    TExportedObjectInfo& texts = AddTable("texts", "texts.dbf");
    texts.DestTableName = "Texts";
    texts.DropExistingDestTable = true;
    Run();
    RegisterAllWriters();  // the DBF type has its settings only again
    EXPECT_FALSE(ExportTypeHasDestTableName(TExportTypeCode::DBF));
    EXPECT_EQ(engine_.CompletedCount(), 2) << sink_.States(0);
    EXPECT_EQ(ProtocolLog(), (std::vector<std::string>{"customers.dbf: Clients", "texts.dbf: Texts (replaced)"}));
}

// ---- Pieces ----

TEST(ExportPieces, CountStatementsOfQueries)
{
    struct Case {
        const char* sql;
        const char* count;
    };
    for (const Case c : {
             Case{"select a, b from t where x > 1 order by a", "select count(*) as cfield1 from t where x > 1 "},
             Case{"SELECT a FROM t ORDER BY a DESC", "SELECT count(*) as cfield1 FROM t "},
             Case{"select a from t where :p = 1 order   by a", "select count(*) as cfield1 from t where :p = 1 "},
             Case{"select a from t order x", "select count(*) as cfield1 from t order x"},
             Case{"select 1", "select 1"},
             Case{"select a /* from c */ from t", "select count(*) as cfield1 from t"},
             Case{"select 'from' as a from t", "select count(*) as cfield1 from t"},
         }) {
        EXPECT_EQ(BuildQueryCountSQL(c.sql, TServerKind::MySQL), c.count) << c.sql;
    }
}

TEST(ExportPieces, ProgressParametersAndStateTexts)
{
    const uint64_t w = MakeProgressParam(513, esFileCreated);
    EXPECT_EQ(ProgressParamObjectIndex(w), 513);
    EXPECT_EQ(ProgressParamState(w), esFileCreated);
    EXPECT_EQ(w, 513u * 65536 + 12);
    EXPECT_EQ(ExportStateText(esStarted), "Preparing...");
    EXPECT_EQ(ExportStateText(esAborted), "Aborted");
    EXPECT_EQ(ExportStateText(esRowsWritten), "Not run");
    EXPECT_EQ(ExportProgressMessage(), ExportProgressMessage());
    EXPECT_GE(ExportProgressMessage(), 0xC000u);
}

TEST(ExportPieces, FileNameTemplates)
{
    const TDateTime when = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    struct Case {
        const char* templ;
        const char* name;
        const char* result;
    };
    for (const Case c : {Case{"{file_name}yyyyMMdd.{file_ext}", "Orders.csv", "Orders20240305.csv"},
                         Case{"{FILE_NAME} yyyy-MM-dd hhmm.{File_Ext}", "/out/Orders.csv", "/out/Orders 2024-03-05 1407.csv"},
                         Case{"{file_name}yyyyMMdd", "Orders.csv", "Orders20240305"},
                         Case{"{file_name}.{file_ext}", "archive.tar.gz", "archive.tar.gz"}}) {
        std::string result;
        FormatExportFileName(c.templ, c.name, result, when);
        EXPECT_EQ(result, c.result) << c.templ;
    }
}

}  // namespace

namespace {

// ---- Two runs at once, in two processes ----

// How another process's run is made: by whom, and what it does before it
// starts (it may name the output its own way).
struct TOtherRunSetup {
    // Runs in the child before its run starts: false when it cannot set
    // itself up as asked (the run is then skipped, exit code 5).
    std::function<bool(TProjectInfo&)> Enter;
    // Stops once its first row is written until the test lets it go;
    // otherwise it runs straight through, saying when it waits.
    bool HoldAtFirstRow = true;
};

// Another process's run, a scheduled one beside the test's own: forked with
// the test's project as it stands, with its own connection and engine. It
// ends with 0 when every object completed.
class TOtherProcessRun {
public:
    TOtherProcessRun(const std::string& database, TProjectInfo& project, const TOtherRunSetup& setup = {})
    {
        if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) RunInChild(database, project, setup);
        close(toChild_[0]);
        close(fromChild_[1]);
    }
    ~TOtherProcessRun()
    {
        close(toChild_[1]);
        close(fromChild_[0]);
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Whether it wrote its first row within a minute (held there).
    bool Writing() { return Says() == 'E'; }
    // Whether it shows its object waiting within a minute.
    bool ShowsWaiting() { return Says() == 'W'; }
    void LetGo()
    {
        const char c = 'G';
        ASSERT_EQ(write(toChild_[1], &c, 1), 1);
    }
    // Its exit code once it ended.
    int Wait()
    {
        int status = 0;
        ended_ = waitpid(pid_, &status, 0) == pid_;
        return ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    char Says()
    {
        pollfd ready{fromChild_[0], POLLIN, 0};
        char c = 0;
        return poll(&ready, 1, 60000) == 1 && read(fromChild_[0], &c, 1) == 1 ? c : 0;
    }

    [[noreturn]] void RunInChild(const std::string& database, TProjectInfo& project, const TOtherRunSetup& setup)
    {
        close(toChild_[1]);
        close(fromChild_[0]);
        int code = 3;
        try {
            if (setup.Enter && !setup.Enter(project)) _exit(5);
            testsupport::TSqliteCoreDatabase db;
            db.SetName(database);
            if (!db.Connect()) _exit(code);
            writertest::TMessageRecorder sink;
            bool told = false;
            sink.Hook = [&](const TPostedMessage& m) {
                const int state = ProgressParamState(m.WParam);
                if (told || (setup.HoldAtFirstRow ? state != esRowsWritten : state != esWaiting || m.LParam != 1))
                    return;
                told = true;
                char c = setup.HoldAtFirstRow ? 'E' : 'W';
                if (write(fromChild_[1], &c, 1) != 1 || (setup.HoldAtFirstRow && read(toChild_[0], &c, 1) != 1))
                    _exit(4);
            };
            TExportEngine engine;
            engine.Database = &db;
            engine.WindowHandle = &sink;
            engine.Start(project);
            engine.WaitFor();
            code = engine.CompletedCount() == project.ExportTables().Count() ? 0 : 1;
            for (const TPostedMessage& m : sink.Messages())
                if (ProgressParamState(m.WParam) == esFailed) std::fprintf(stderr, "%s\n", m.Text.value_or("").c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        _exit(code);
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
};

const char* const kBlobTables = R"PY(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for table, rows, tag in (("blobs_a", 30, b"A"), ("blobs_b", 50, b"B")):
    con.execute("CREATE TABLE %s (id INTEGER PRIMARY KEY, b BLOB)" % table)
    con.executemany("INSERT INTO %s VALUES (?,?)" % table, ((i, tag + b"%d" % i) for i in range(rows)))
con.commit()
)PY";

// Makes this process the only one in a mount namespace of its own (as
// root, or as root of a user namespace of its own); false where the system
// does not let it.
bool EnterOwnMountNamespace()
{
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        const auto write = [](const char* file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            out.close();
            return !out.fail();
        };
        if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Whether a child process can have a mount namespace with a /dev/shm of its
// own and a bind mount.
bool CanMountOwnFolders()
{
    static const bool can = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            testsupport::TempDir dir;
            _exit(EnterOwnMountNamespace() && mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0 &&
                          mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) == 0
                      ? 0
                      : 1);
        }
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return can;
}

// How the other process names the one output folder, "real" in the test's
// folder.
enum class TSpelling { Same, SymlinkedFolder, RelativeFromSymlinkedCwd, DotsAndSlashes, OtherTmpdir, OwnMounts };

std::string SpellingName(TSpelling spelling)
{
    switch (spelling) {
    case TSpelling::Same: return "Same";
    case TSpelling::SymlinkedFolder: return "SymlinkedFolder";
    case TSpelling::RelativeFromSymlinkedCwd: return "RelativeFromSymlinkedCwd";
    case TSpelling::DotsAndSlashes: return "DotsAndSlashes";
    case TSpelling::OtherTmpdir: return "OtherTmpdir";
    case TSpelling::OwnMounts: return "OwnDevShmAndBindMount";
    }
    return {};
}

void PrintTo(TSpelling spelling, std::ostream* out) { *out << SpellingName(spelling); }

class TwoRuns : public ExportEngine {
protected:
    static void SetUpTestSuite()
    {
        ExportEngine::SetUpTestSuite();
        testsupport::CommandResult r = testsupport::RunPython(kBlobTables, {db_->path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    void SetUp() override
    {
        ExportEngine::SetUp();
        // The output folder "real"; "via" links to it, "hop" to the test's
        // folder, "bound" receives it as a bind mount.
        std::filesystem::create_directory(out_->file("real"));
        std::filesystem::create_directory_symlink(out_->file("real"), out_->file("via"));
        std::filesystem::create_directory_symlink(out_->path(), out_->file("hop"));
        std::filesystem::create_directory(out_->file("bound"));
        std::filesystem::create_directory(out_->file("tmp"));
        project_.ExportDir = Real("");
        sink_.Hook = [this](const TPostedMessage& m) {
            const int state = ProgressParamState(m.WParam);
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_ = waiting_ || (state == esWaiting && m.LParam == 1);
            ended_ = ended_ || state == esFailed || state == esCompleted || state == esAborted;
            changed_.notify_all();
        };
    }

    std::string Real(const std::string& name) const { return out_->file("real/" + name); }

    // The other process's setup for the spelling `spelling` of the output
    // folder; the run's file names are relative to it.
    TOtherRunSetup Spelt(TSpelling spelling) const
    {
        TOtherRunSetup setup;
        const std::string dir = out_->path().string();
        switch (spelling) {
        case TSpelling::Same: break;
        case TSpelling::SymlinkedFolder:
            setup.Enter = [dir](TProjectInfo& project) {
                project.ExportDir = dir + "/via";
                return true;
            };
            break;
        case TSpelling::RelativeFromSymlinkedCwd:
            setup.Enter = [dir](TProjectInfo& project) {
                project.ExportDir = "via";
                return chdir((dir + "/hop").c_str()) == 0;
            };
            break;
        case TSpelling::DotsAndSlashes:
            setup.Enter = [dir](TProjectInfo& project) {
                project.ExportDir = dir + "//./real/.//";
                return true;
            };
            break;
        case TSpelling::OtherTmpdir:
            setup.Enter = [dir](TProjectInfo&) { return setenv("TMPDIR", (dir + "/tmp").c_str(), 1) == 0; };
            break;
        case TSpelling::OwnMounts:
            setup.Enter = [dir](TProjectInfo& project) {
                project.ExportDir = dir + "/bound";
                return EnterOwnMountNamespace() && mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0 &&
                       mount((dir + "/real").c_str(), (dir + "/bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
            };
            break;
        }
        return setup;
    }

    // Whether this process's run shows its object waiting (within a minute)
    // before the object ends.
    bool ShowsWaiting()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::minutes(1), [this] { return waiting_ || ended_; });
        return waiting_;
    }

    // Runs the project as it stands in another process, held after its
    // first row; then this process's run of the project as `own` sets it up,
    // which must wait for the other. Then lets the other go, which must
    // complete, and waits for this run.
    void RunWhileAnotherHolds(const std::function<void()>& own, const TOtherRunSetup& setup = {})
    {
        TOtherProcessRun scheduled(db_->path, project_, setup);
        ASSERT_TRUE(scheduled.Writing());
        own();
        engine_.Start(project_);
        const bool waited = ShowsWaiting();
        scheduled.LetGo();
        EXPECT_EQ(scheduled.Wait(), 0);
        engine_.WaitFor();
        EXPECT_TRUE(waited) << sink_.States(0);
    }

    // The project as `other` sets it up runs in another process, and this
    // process's as `own` sets it up waits for it, saying so with the name of
    // `output`; both must complete.
    void RunBesideAnother(const std::function<void()>& other, const std::function<void()>& own,
                          const std::string& output, const TOtherRunSetup& setup = {})
    {
        other();
        ASSERT_NO_FATAL_FAILURE(RunWhileAnotherHolds(
            [&] {
                project_.ExportTables().Clear();
                own();
            },
            setup));
        EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
        const auto waiting = sink_.OfState(0, esWaiting);
        EXPECT_EQ(waiting.size(), 2u) << sink_.States(0);
        if (waiting.size() != 2) return;
        EXPECT_EQ(waiting[0].LParam, 1);
        EXPECT_EQ(waiting[0].Text.value_or(""), output);
        EXPECT_EQ(waiting[1].LParam, 0);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool ended_ = false;
};

// The same cases with the other process naming the output its own way.
class TwoRunsSpelt : public TwoRuns, public ::testing::WithParamInterface<TSpelling> {
protected:
    void SetUp() override
    {
        if (GetParam() == TSpelling::OwnMounts && !CanMountOwnFolders())
            GTEST_SKIP() << "no mount namespace can be made here: the run beside one with its own /dev/shm and a "
                            "bind mount is not tried";
        TwoRuns::SetUp();
    }
    TOtherRunSetup Setup() const { return Spelt(GetParam()); }
};

// Each run adds a sheet to one workbook: the workbook holds both.
TEST_P(TwoRunsSpelt, SheetsAddedToOneWorkbookAreBothKept)
{
    project_.SetExportTypeCode(TExportTypeCode::XLS);
    project_.RecreateExportOptions();
    ASSERT_NO_FATAL_FAILURE(RunBesideAnother([&] { AddTable("numbers", "book.xls").DestTableName = "scheduled"; },
                                             [&] { AddTable("texts", "book.xls").DestTableName = "by hand"; },
                                             Real("book.xls"), Setup()));
    EXPECT_EQ(SheetsAndRows(Real("book.xls")), "['scheduled', 'by hand'] [2500, 6]\n");
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{"book.xls"});
}

// Two BLOB exports into one folder: the later one's files, all of them.
TEST_P(TwoRunsSpelt, BlobFilesInOneFolderAreAllOfOneRun)
{
    project_.SetExportTypeCode(TExportTypeCode::BlobFiles);
    project_.RecreateExportOptions();
    auto& blob = static_cast<TBlob2FileWriterProperties&>(*project_.ExportOptions());
    blob.DropFiles = true;
    blob.FileNameTemplate = "f{row_index}.bin";
    ASSERT_NO_FATAL_FAILURE(RunBesideAnother([&] { AddTable("blobs_a"); }, [&] { AddTable("blobs_b"); }, Real(""),
                                             Setup()));
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back("f" + std::to_string(i) + ".bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testsupport::ListFiles(Real("")), expected);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(testsupport::ReadFile(Real("f" + std::to_string(i) + ".bin")), "B" + std::to_string(i));
}

// Split CSV parts of one name: the later run's set, none of the other's.
TEST_P(TwoRunsSpelt, SplitPartsOfOneNameAreAllOfOneRun)
{
    project_.DeleteExistingExportFiles = true;
    const auto split = [&](const char* table, int perFile) {
        TExportedObjectInfo& object = AddTable(table, "parts.csv");
        object.UseMultipleFiles = true;
        object.RecordsPerFile = perFile;
    };
    ASSERT_NO_FATAL_FAILURE(RunBesideAnother([&] { split("texts", 2); }, [&] { split("numbers", 500); },
                                             Real("parts.csv"), Setup()));
    const std::vector<std::string> expected = {"parts0.csv", "parts1.csv", "parts2.csv", "parts3.csv", "parts4.csv"};
    EXPECT_EQ(testsupport::ListFiles(Real("")), expected);
    for (const std::string& name : expected) {
        const std::string text = testsupport::ReadFile(Real(name));
        EXPECT_EQ(text.substr(0, text.find("\r\n")), R"("id","n","x","label")") << name;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 501) << name;
    }
}

// A run waiting for another's file can be stopped: its object ends aborted
// and the file is the other run's.
TEST_P(TwoRunsSpelt, ARunStoppedWhileWaitingLeavesTheFileToTheOther)
{
    project_.DeleteExistingExportFiles = true;
    AddTable("numbers", "n.csv");
    TOtherProcessRun scheduled(db_->path, project_, Setup());
    ASSERT_TRUE(scheduled.Writing());
    project_.ExportTables().Clear();
    AddTable("texts", "n.csv");
    engine_.Start(project_);
    EXPECT_TRUE(ShowsWaiting()) << sink_.States(0);
    engine_.Stop();
    engine_.WaitFor();
    EXPECT_EQ(sink_.States(0), "1 13 5 8");
    scheduled.LetGo();
    EXPECT_EQ(scheduled.Wait(), 0);
    ExpectSameAsPython("select * from numbers order by 1", Real("n.csv"));
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{"n.csv"});
}

INSTANTIATE_TEST_SUITE_P(EverySpelling, TwoRunsSpelt,
                         ::testing::Values(TSpelling::Same, TSpelling::SymlinkedFolder,
                                           TSpelling::RelativeFromSymlinkedCwd, TSpelling::DotsAndSlashes,
                                           TSpelling::OtherTmpdir, TSpelling::OwnMounts),
                         [](const ::testing::TestParamInfo<TSpelling>& info) { return SpellingName(info.param); });

// A split export's parts are covered by its lock: a file of one of their
// names waits for the split export, and a split export for a file of one
// of its parts' names; the later run's file is the one left under the name.
TEST_F(TwoRuns, AFileNamedLikeASplitPartWaitsForTheSplitExport)
{
    project_.DeleteExistingExportFiles = true;
    const auto split = [&](const char* table) {
        TExportedObjectInfo& object = AddTable(table, "x.csv");
        object.UseMultipleFiles = true;
        object.RecordsPerFile = 1000;
    };
    for (const bool splitFirst : {true, false}) {
        SCOPED_TRACE(splitFirst ? "the split export first" : "the file first");
        for (const std::string& name : testsupport::ListFiles(Real(""))) std::filesystem::remove(Real(name));
        project_.ExportTables().Clear();
        sink_.Clear();
        waiting_ = ended_ = false;
        ASSERT_NO_FATAL_FAILURE(RunBesideAnother(
            [&] { splitFirst ? split("numbers") : (void)AddTable("texts", "x1.csv"); },
            [&] { splitFirst ? (void)AddTable("texts", "x1.csv") : split("numbers"); },
            Real(splitFirst ? "x1.csv" : "x.csv")));
        EXPECT_EQ(testsupport::ListFiles(Real("")), (std::vector<std::string>{"x0.csv", "x1.csv", "x2.csv"}));
        const std::string part1 = testsupport::ReadFile(Real("x1.csv"));
        EXPECT_EQ(part1.find(R"("id","t")") == 0, splitFirst) << part1.substr(0, 40);
    }
}

// A name that is a link to a file is that file: a sheet added through the
// link goes into the workbook it names and the link stays a link; a run
// adding a sheet to the workbook by its own name waits for one that names
// it through a link from another folder, and the workbook keeps both.
TEST_F(TwoRuns, AWorkbookNamedThroughALinkToItIsTheWorkbook)
{
    project_.SetExportTypeCode(TExportTypeCode::XLS);
    project_.RecreateExportOptions();
    std::filesystem::create_directory(out_->file("links"));
    std::filesystem::create_symlink("../real/book.xls", out_->file("links/book.xls"));
    // One run through the link makes the workbook the link names.
    project_.ExportDir = out_->file("links");
    AddTable("texts", "book.xls").DestTableName = "first";
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    EXPECT_TRUE(std::filesystem::is_symlink(out_->file("links/book.xls")));
    ASSERT_TRUE(std::filesystem::is_regular_file(Real("book.xls")));
    // Then one run through the link beside one by the workbook's own name.
    project_.ExportTables().Clear();
    sink_.Clear();
    waiting_ = ended_ = false;
    project_.ExportDir = Real("");
    TOtherRunSetup viaLink;
    const std::string links = out_->file("links");
    viaLink.Enter = [links](TProjectInfo& project) {
        project.ExportDir = links;
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(RunBesideAnother([&] { AddTable("numbers", "book.xls").DestTableName = "scheduled"; },
                                             [&] { AddTable("texts", "book.xls").DestTableName = "by hand"; },
                                             Real("book.xls"), viaLink));
    EXPECT_EQ(SheetsAndRows(Real("book.xls")), "['first', 'scheduled', 'by hand'] [6, 2500, 6]\n");
    EXPECT_TRUE(std::filesystem::is_symlink(out_->file("links/book.xls")));
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{"book.xls"});
}

// A lock file a killed export left beside its output is taken over by the
// next export of that name and removed by the next export into the folder.
TEST_F(TwoRuns, ALockFileAKilledRunLeftGoesWithTheNextExportIntoTheFolder)
{
    AddTable("numbers", "n.csv");
    {
        TOtherProcessRun killed(db_->path, project_);
        ASSERT_TRUE(killed.Writing());
    }
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{".tarnwick-lock-n.csv.lock"});
    project_.ExportTables().Clear();
    AddTable("texts", "other.csv");
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{"other.csv"});
}

// Names that only look alike are other files: a run writing "a_b.csv" does
// not wait for one writing "a\b.csv".
TEST_F(TwoRuns, NamesThatOnlyLookAlikeDoNotWait)
{
    AddTable("numbers", "a\\b.csv");
    TOtherProcessRun scheduled(db_->path, project_);
    ASSERT_TRUE(scheduled.Writing());
    project_.ExportTables().Clear();
    AddTable("texts", "a_b.csv");
    engine_.Start(project_);
    EXPECT_FALSE(ShowsWaiting()) << sink_.States(0);
    scheduled.LetGo();
    EXPECT_EQ(scheduled.Wait(), 0);
    engine_.WaitFor();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    EXPECT_EQ(testsupport::ListFiles(Real("")), (std::vector<std::string>{"a\\b.csv", "a_b.csv"}));
}

// A folder on a file system that locks as NFS does (a FUSE mount of the
// tests' own; where NFS homes live, every object failed for its lock): a
// run into a file waits for another process's run into it and both
// complete, and a table with its memo file is written there.
TEST_F(TwoRuns, InAFolderThatLocksAsNfsDoesRunsWaitForEachOtherAndWrite)
{
    std::string why;
    const std::string mount = testsupport::NfsLikeFolder(why);
    if (mount.empty()) TW_SKIP_UNPRIVILEGED(why);
    std::string pattern = mount + "twexportXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern + "/";
    project_.ExportDir = folder;
    project_.DeleteExistingExportFiles = true;
    ASSERT_NO_FATAL_FAILURE(RunBesideAnother([&] { AddTable("numbers", "n.csv"); },
                                             [&] { AddTable("texts", "n.csv"); }, folder + "n.csv"));
    ExpectSameAsPython("select * from texts order by 1", folder + "n.csv");
    project_.SetExportTypeCode(TExportTypeCode::DBF);
    project_.RecreateExportOptions();
    project_.ExportTables().Clear();
    sink_.Clear();
    AddTable("texts", "t.dbf");
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0) << " " << sink_.OfState(0, esFailed).size();
    for (const auto& failed : sink_.OfState(0, esFailed)) ADD_FAILURE() << failed.Text.value_or("");
    EXPECT_EQ(testsupport::ListFiles(folder), (std::vector<std::string>{"n.csv", "t.dbf", "t.dbt"}));
    std::filesystem::remove_all(pattern);
}

// Where a workbook on NFS is tried: a folder of this machine's with the
// locks taken as NFS takes them (the lock's own seam: no unnamed files, an
// exclusive lock only on a file open for writing), and a folder on a mount
// that locks as NFS does (a FUSE file system of the tests' own).
enum class TWorkbookFolder { Seam, Mount };

class WorkbookOnNfs : public ExportEngine, public ::testing::WithParamInterface<TWorkbookFolder> {
protected:
    void SetUp() override
    {
        ExportEngine::SetUp();
        if (GetParam() == TWorkbookFolder::Seam) {
            TLockFileSystemForTesting fileSystem;
            fileSystem.NoUnnamedFiles = true;
            fileSystem.ExclusiveLockNeedsWrite = true;
            SetLockFileSystemForTesting(fileSystem);
            return;
        }
        std::string why;
        const std::string mount = testsupport::NfsLikeFolder(why);
        if (mount.empty()) TW_SKIP_UNPRIVILEGED(why);
        std::string pattern = mount + "twexportXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        onMount_ = pattern;
        project_.ExportDir = onMount_;
    }
    void TearDown() override
    {
        ExportEngine::TearDown();
        SetLockFileSystemForTesting({});
        if (!onMount_.empty()) std::filesystem::remove_all(onMount_);
    }
    std::string Folder() const { return onMount_.empty() ? out_->path().string() : onMount_; }

    std::string onMount_;
};

// Two tables of one run go into one new workbook, and a later run adds a
// sheet to it (on NFS the second object failed to read the workbook, and
// the run kept only the first sheet). Nothing else is left in the folder.
TEST_P(WorkbookOnNfs, TwoTablesGoIntoOneWorkbookAndALaterRunAddsASheet)
{
    project_.SetExportTypeCode(TExportTypeCode::XLS);
    project_.RecreateExportOptions();
    project_.PerformanceOptions().UseMultipleThreads = false;
    const std::string book = Folder() + "/book.xls";
    AddTable("numbers", "book.xls").DestTableName = "numbers";
    AddTable("texts", "book.xls").DestTableName = "texts";
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 2) << sink_.States(0) << " / " << sink_.States(1);
    for (int i = 0; i < 2; ++i)
        for (const auto& failed : sink_.OfState(i, esFailed)) ADD_FAILURE() << failed.Text.value_or("");
    EXPECT_EQ(SheetsAndRows(book), "['numbers', 'texts'] [2500, 6]\n");

    project_.ExportTables().Clear();
    sink_.Clear();
    AddTable("t", "book.xls").DestTableName = "third";
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    for (const auto& failed : sink_.OfState(0, esFailed)) ADD_FAILURE() << failed.Text.value_or("");
    EXPECT_EQ(SheetsAndRows(book), "['numbers', 'texts', 'third'] [2500, 6, 2]\n");
    EXPECT_EQ(testsupport::ListFiles(Folder()), std::vector<std::string>{"book.xls"});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, WorkbookOnNfs, ::testing::Values(TWorkbookFolder::Seam, TWorkbookFolder::Mount),
                         [](const ::testing::TestParamInfo<TWorkbookFolder>& info) {
                             return std::string(info.param == TWorkbookFolder::Seam ? "Seam" : "Mount");
                         });

// On a file system that keeps a file removed while still open until its
// last close (NFS's ".nfs" files), a split export and a BLOB export leave
// nothing hidden behind, run after run: every file of the staging folder
// is closed before the folder goes.
TEST_F(TwoRuns, OnNfsSplitAndBlobExportsLeaveNoHiddenFolder)
{
    std::string why;
    const std::string mount = testsupport::NfsLikeFolder(why, testsupport::TNfsLike::SillyRename);
    if (mount.empty())
        TW_SKIP_UNPRIVILEGED(why);
    std::string pattern = mount + "twexportXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern + "/";
    project_.ExportDir = folder;
    project_.DeleteExistingExportFiles = true;
    const auto runTwice = [&](const std::function<void()>& add, const std::vector<std::string>& files) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            project_.ExportTables().Clear();
            sink_.Clear();
            add();
            Run();
            EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
            // The ".nfs" file of a lock file the run let go of goes once the
            // mount has seen its last close, which the kernel may tell it
            // after the run ended.
            std::vector<std::string> entries = testsupport::ListEntries(folder);
            std::erase_if(entries, [](const std::string& entry) { return entry.starts_with(".nfs"); });
            EXPECT_EQ(entries, files);
        }
    };
    runTwice(
        [&] {
            TExportedObjectInfo& object = AddTable("texts", "parts.csv");
            object.UseMultipleFiles = true;
            object.RecordsPerFile = 2;
        },
        {"parts0.csv", "parts1.csv", "parts2.csv"});
    project_.SetExportTypeCode(TExportTypeCode::BlobFiles);
    project_.RecreateExportOptions();
    auto& blob = static_cast<TBlob2FileWriterProperties&>(*project_.ExportOptions());
    blob.DropFiles = true;
    blob.FileNameTemplate = "f{row_index}.bin";
    std::vector<std::string> blobs = {"parts0.csv", "parts1.csv", "parts2.csv"};
    for (int i = 0; i < 30; ++i) blobs.push_back("f" + std::to_string(i) + ".bin");
    std::sort(blobs.begin(), blobs.end());
    runTwice([&] { AddTable("blobs_a"); }, blobs);
    std::filesystem::remove_all(pattern);
}

// On a file system without locks (flock fails ENOLCK: an NFS mount with
// "nolock" and no lock daemon) no export can keep another from its file:
// it fails saying so, and leaves nothing in the folder.
TEST_F(TwoRuns, OnNfsWithoutLocksAnExportFailsSayingSoAndLeavesNothing)
{
    std::string why;
    const std::string mount = testsupport::NfsLikeFolder(why, testsupport::TNfsLike::NoFlock);
    if (mount.empty()) TW_SKIP_UNPRIVILEGED(why);
    std::string pattern = mount + "twexportXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern + "/";
    project_.ExportDir = folder;
    AddTable("numbers", "n.csv");
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 0);
    ASSERT_EQ(sink_.OfState(0, esFailed).size(), 1u) << sink_.States(0);
    EXPECT_EQ(sink_.OfState(0, esFailed)[0].Text.value_or(""),
              "Cannot lock \"" + folder + "n.csv\" for other processes: the file system of \"" + folder +
                  "\" offers no file locks (No locks available), so an export there could write over another's. "
                  "Export to a folder on another file system, or mount this one with locks.");
    EXPECT_EQ(testsupport::ListEntries(folder), std::vector<std::string>{});
    std::filesystem::remove_all(pattern);
}

// Each file an export writes beside its output is locked by its own name,
// as the output is: a table's memo file, a document's schema. An export
// into a file of that name waits for the export that writes it, then finds
// it there and, not asked to replace it, fails; the file stays the other
// export's.
TEST_F(TwoRuns, AFileWrittenBesideTheOutputIsLockedByItsOwnName)
{
    const struct {
        TExportTypeCode type;
        const char* output;
        const char* side;
    } cases[] = {
        {TExportTypeCode::DBF, "out.dbf", "out.dbt"},
        {TExportTypeCode::XML, "out.xml", "out.xsd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        for (const std::string& name : testsupport::ListFiles(Real(""))) std::filesystem::remove(Real(name));
        project_.ExportTables().Clear();
        sink_.Clear();
        waiting_ = ended_ = false;
        project_.SetExportTypeCode(c.type);
        project_.RecreateExportOptions();
        if (c.type == TExportTypeCode::XML)
            static_cast<TXMLWriterProperties&>(*project_.ExportOptions()).CenerateXsd = true;
        AddTable("texts", c.output);
        ASSERT_NO_FATAL_FAILURE(RunWhileAnotherHolds([&] {
            project_.SetExportTypeCode(TExportTypeCode::CSV);
            project_.RecreateExportOptions();
            project_.ExportTables().Clear();
            AddTable("numbers", c.side);
        }));
        EXPECT_EQ(engine_.CompletedCount(), 0) << sink_.States(0);
        const auto failed = sink_.OfState(0, esFailed);
        ASSERT_EQ(failed.size(), 1u) << sink_.States(0);
        EXPECT_NE(failed[0].Text.value_or("").find("already exists"), std::string::npos) << *failed[0].Text;
        EXPECT_EQ(testsupport::ListFiles(Real("")), (std::vector<std::string>{c.output, c.side}));
        EXPECT_NE(testsupport::ReadFile(Real(c.side)).rfind(R"("id","n")", 0), 0u);
    }
}

// A database that takes a table where it lies, in a folder this account
// may not write (a shared database the account may write): its lock is the
// file itself, which a run of the folder's owner takes too, so the two
// wait for each other and the database keeps both tables.
TEST_F(TwoRuns, ADatabaseInAFolderThisAccountCannotWriteIsLockedByItself)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the account nobody to run an export as another account";
    ASSERT_TRUE(testsupport::HaveProgram("mdb-tables"));
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    ASSERT_EQ(chmod(out_->path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Real("").c_str(), 0755), 0);
    const std::string database = out_->file("sample.db");
    std::filesystem::copy_file(db_->path, database);
    ASSERT_EQ(chmod(database.c_str(), 0644), 0);
    project_.SetExportTypeCode(TExportTypeCode::MDB);
    project_.RecreateExportOptions();
    project_.ExportFile = Real("shared.mdb");
    AddTable("texts").DestTableName = "First";
    Run();
    ASSERT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    ASSERT_EQ(chmod(Real("shared.mdb").c_str(), 0666), 0);
    project_.ExportTables().Clear();
    AddTable("numbers").DestTableName = "Scheduled";
    TOtherProcessRun scheduled(database, project_);
    ASSERT_TRUE(scheduled.Writing());
    project_.ExportTables().Clear();
    AddTable("texts").DestTableName = "ByHand";
    TOtherRunSetup asNobody;
    asNobody.HoldAtFirstRow = false;
    asNobody.Enter = [uid, gid](TProjectInfo&) { return setgid(gid) == 0 && setuid(uid) == 0; };
    TOtherProcessRun byHand(database, project_, asNobody);
    EXPECT_TRUE(byHand.ShowsWaiting());
    scheduled.LetGo();
    EXPECT_EQ(scheduled.Wait(), 0);
    EXPECT_EQ(byHand.Wait(), 0);
    EXPECT_EQ(testsupport::Run({"mdb-tables", "-1", Real("shared.mdb")}).out, "First\nScheduled\nByHand\n");
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{"shared.mdb"});
}

// Another account that may write the output waits for it as a second run
// of the same account does, though the first run's files (and its lock)
// are made under umask 077; then it writes the file.
TEST_F(TwoRuns, AnotherAccountWaitsAsTheSameAccountDoes)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the account nobody to run an export as another account";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // A folder both accounts may write, and a database both may read.
    ASSERT_EQ(chmod(out_->path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Real("").c_str(), 0777), 0);
    const std::string database = out_->file("sample.db");
    std::filesystem::copy_file(db_->path, database);
    ASSERT_EQ(chmod(database.c_str(), 0644), 0);
    project_.DeleteExistingExportFiles = true;
    AddTable("numbers", "shared.csv");
    TOtherRunSetup first;
    first.Enter = [](TProjectInfo&) {
        umask(077);
        return true;
    };
    TOtherProcessRun scheduled(database, project_, first);
    ASSERT_TRUE(scheduled.Writing());
    project_.ExportTables().Clear();
    AddTable("texts", "shared.csv");
    TOtherRunSetup second;
    second.HoldAtFirstRow = false;
    second.Enter = [uid, gid](TProjectInfo&) {
        umask(077);
        return setgid(gid) == 0 && setuid(uid) == 0;
    };
    TOtherProcessRun byHand(database, project_, second);
    EXPECT_TRUE(byHand.ShowsWaiting());
    scheduled.LetGo();
    EXPECT_EQ(scheduled.Wait(), 0);
    EXPECT_EQ(byHand.Wait(), 0);
    ExpectSameAsPython("select * from texts order by 1", Real("shared.csv"));
    EXPECT_EQ(testsupport::ListFiles(Real("")), std::vector<std::string>{"shared.csv"});
}

// ---- What another account made in a folder the user exports into ----

// Runs `plant` in a child process as the account nobody; whether it did
// all it was to do.
bool AsNobody(const std::function<bool()>& plant)
{
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return false;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child == 0) _exit(setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && plant() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every file below a folder with its bytes, every link with its target:
// the user's files, to compare before and after.
std::map<std::string, std::string> TreeOf(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = std::filesystem::relative(it->path(), folder).string();
        if (it->is_symlink())
            tree[name] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            tree[name] = testsupport::ReadFile(it->path().string());
        else
            tree[name + "/"] = "";
    }
    return tree;
}

// The line a staging folder's list of switched files holds for `relative`,
// with the stat data of `file`, as an export writes it.
std::string SwitchedLineOf(const std::string& relative, const std::string& file)
{
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mtim.tv_nsec) + " " + relative + "\n";
}

// Makes a staging folder as a killed export leaves one, whose lists name
// `earlier` (kept in "old/"), `none` (names that had no file) and, as
// switched in, each name of `switched` with the stat data of its file.
bool MakeStagingFolder(const std::string& folder, const std::map<std::string, std::string>& earlier,
                       const std::vector<std::string>& none,
                       const std::vector<std::pair<std::string, std::string>>& switched)
{
    std::error_code error;
    std::string lines;
    std::string journal;
    for (const auto& [name, bytes] : earlier) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/old/" + name).parent_path(), error);
        testsupport::WriteFile(folder + "/old/" + name, bytes);
        journal += "EC- " + name + "\n";
    }
    for (const std::string& name : none) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/none/" + name).parent_path(), error);
        testsupport::WriteFile(folder + "/none/" + name, "");
        journal += "-C- " + name + "\n";
    }
    for (const auto& [name, file] : switched) lines += SwitchedLineOf(name, file);
    std::filesystem::create_directories(folder + "/switched", error);
    std::filesystem::create_directories(folder + "/staged", error);
    testsupport::WriteFile(folder + "/switched/0", lines);
    testsupport::WriteFile(folder + "/staged/0", journal);
    return !error && lines.find('\n') != std::string::npos;
}

// How often `text` holds `part`.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The user (root here) exports into a shared folder where another account
// (nobody) planted entries under the names of what a killed export leaves.
class ForeignEntries : public ExportEngine {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || !getpwnam("nobody"))
            TW_SKIP_UNPRIVILEGED("needs root and the account nobody to plant entries as another account");
        ExportEngine::SetUp();
        base_ = std::filesystem::canonical(out_->path()).string() + "/";
        home_ = base_ + "home/";
        ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
        // The user's files: a documents folder, a private one, a budget.
        ASSERT_TRUE(ForceDirectories(home_ + "Documents/sub") && ForceDirectories(home_ + "private/old"));
        testsupport::WriteFile(home_ + "Documents/letter.txt", "the user's letter");
        testsupport::WriteFile(home_ + "Documents/sub/photo.txt", "the user's photo");
        testsupport::WriteFile(home_ + "private/secret.txt", "the user's secret");
        testsupport::WriteFile(home_ + "private/old/notes.txt", "the user's notes");
        testsupport::WriteFile(home_ + "budget.csv", "the user's budget");
        ASSERT_EQ(chmod((home_ + "private").c_str(), 0700), 0);
    }

    // A folder every account may write (sticky) or the group of nobody may
    // write, holding two files of the user's.
    std::string SharedFolder(const std::string& name, bool sticky)
    {
        const std::string folder = base_ + name + "/";
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(chown(folder.c_str(), 0, getpwnam("nobody")->pw_gid), 0);
        EXPECT_EQ(chmod(folder.c_str(), sticky ? 01777 : 02770), 0);
        testsupport::WriteFile(folder + "report.csv", "the user's report");
        testsupport::WriteFile(folder + "old.csv", "the user's old report");
        return folder;
    }

    std::string base_;
    std::string home_;  // the user's own folder
};

// Another account's entries named as what a killed export leaves are never
// undone nor removed, in a sticky folder and in a group folder: a link as
// an ended folder to the user's documents, a link as a staging folder to
// the user's private folder, a staging folder of its own whose lists name
// the user's files (with their stat data copied) and, through its link to
// the user's home, the user's budget. The user's files stay byte for byte,
// the export completes, and its result names each entry once.
TEST_F(ForeignEntries, AreLeftAsTheyAreAndNamedOnce)
{
    for (const bool sticky : {true, false}) {
        SCOPED_TRACE(sticky ? "sticky folder" : "group folder");
        const std::string shared = SharedFolder(sticky ? "sticky" : "group", sticky);
        const std::map<std::string, std::string> home = TreeOf(home_);
        ASSERT_TRUE(AsNobody([&] {
            return symlink((home_ + "Documents").c_str(), (shared + ".tarnwick-ended-x").c_str()) == 0 &&
                   symlink((home_ + "private").c_str(), (shared + ".tarnwick-staging-x").c_str()) == 0 &&
                   symlink(home_.c_str(), (shared + "sub").c_str()) == 0 &&
                   mkdir((shared + ".tarnwick-staging-z").c_str(), 0700) == 0 &&
                   MakeStagingFolder(shared + ".tarnwick-staging-z", {{"report.csv", "the other account's text"}},
                                     {"old.csv", "sub/budget.csv"},
                                     {{"report.csv", shared + "report.csv"},
                                      {"old.csv", shared + "old.csv"},
                                      {"sub/budget.csv", home_ + "budget.csv"}});
        }));
        const std::map<std::string, std::string> planted = TreeOf(shared + ".tarnwick-staging-z");
        const std::vector<std::string> before = testsupport::ListEntries(shared);
        // A run of two objects and a BLOB export: each looks at the folder.
        for (const TExportTypeCode type : {TExportTypeCode::CSV, TExportTypeCode::BlobFiles}) {
            SCOPED_TRACE(static_cast<int>(type));
            project_.SetExportTypeCode(type);
            project_.RecreateExportOptions();
            project_.ExportTables().Clear();
            sink_.Clear();
            project_.ExportDir = shared;
            project_.DeleteExistingExportFiles = true;
            std::vector<std::string> written;
            if (type == TExportTypeCode::CSV) {
                AddTable("numbers", "out.csv");
                AddTable("texts", "out2.csv");
                written = {"out.csv", "out2.csv"};
            } else {
                auto& blob = static_cast<TBlob2FileWriterProperties&>(*project_.ExportOptions());
                blob.FileNameTemplate = "f{row_index}.bin";
                TExportedObjectInfo& object = AddTable("all_types");
                object.FilterSql = "id = 1";
                object.Fields().Add()->FieldName = "bin";
                object.Fields().GetItem(0)->Exported = true;
                written = {"f0.bin", "out.csv", "out2.csv"};
            }
            Run();
            EXPECT_EQ(engine_.CompletedCount(), static_cast<int>(project_.ExportTables().Count()))
                << sink_.States(0) << " / " << sink_.States(1);
            EXPECT_EQ(TreeOf(home_), home);
            EXPECT_EQ(testsupport::ReadFile(shared + "report.csv"), "the user's report");
            EXPECT_EQ(testsupport::ReadFile(shared + "old.csv"), "the user's old report");
            std::vector<std::string> expected = before;
            expected.insert(expected.end(), written.begin(), written.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(testsupport::ListEntries(shared), expected);
            EXPECT_EQ(testsupport::NodeType(shared + ".tarnwick-ended-x"), "link");
            EXPECT_EQ(testsupport::NodeType(shared + ".tarnwick-staging-x"), "link");
            EXPECT_EQ(TreeOf(shared + ".tarnwick-staging-z"), planted);
            const std::string result = Summary();
            for (const char* entry : {".tarnwick-ended-x", ".tarnwick-staging-x", ".tarnwick-staging-z"})
                EXPECT_EQ(CountOf(result, "'" + shared + entry +
                                              "' is left as it is: it bears the name of what an interrupted "
                                              "export leaves, but no export of this account made it."),
                          1u)
                    << entry << "\n" << result;
            EXPECT_EQ(result.find("put back"), std::string::npos) << result;
            EXPECT_EQ(result.find("was removed"), std::string::npos) << result;
        }
    }
}

// Another account's entry where an output's lock file goes, that is no
// file (a link to the user's budget, a FIFO, a socket, a folder), fails
// the object saying that it blocks the output and naming it; the entry and
// the user's files stay.
TEST_F(ForeignEntries, ALockEntryThatIsNoFileBlocksTheOutputAndIsNamed)
{
    const std::string shared = SharedFolder("sticky", true);
    const std::string lock = shared + ".tarnwick-lock-n.csv.lock";
    const struct {
        const char* kind;
        std::function<bool()> plant;
        const char* node;
    } cases[] = {
        {"a link", [&] { return symlink((home_ + "budget.csv").c_str(), lock.c_str()) == 0; }, "link"},
        {"a FIFO", [&] { return mkfifo(lock.c_str(), 0666) == 0; }, "fifo"},
        {"a socket",
         [&] {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", lock.c_str());
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             return s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         },
         "socket"},
        {"a folder", [&] { return mkdir(lock.c_str(), 0777) == 0; }, "folder"},
    };
    const std::map<std::string, std::string> home = TreeOf(home_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(AsNobody(c.plant));
        project_.ExportTables().Clear();
        sink_.Clear();
        project_.ExportDir = shared;
        AddTable("numbers", "n.csv");
        Run();
        EXPECT_EQ(engine_.CompletedCount(), 0);
        ASSERT_EQ(sink_.OfState(0, esFailed).size(), 1u) << sink_.States(0);
        EXPECT_EQ(sink_.OfState(0, esFailed)[0].Text.value_or(""),
                  "Another account's entry \"" + lock + "\" (" + c.kind + ") blocks the output \"" + shared +
                      "n.csv\": it stands where exports keep the output's lock file. That account or the owner of "
                      "the folder can remove it.");
        EXPECT_EQ(testsupport::NodeType(lock), c.node);
        EXPECT_EQ(TreeOf(home_), home);
        EXPECT_EQ(testsupport::ListEntries(shared),
                  (std::vector<std::string>{".tarnwick-lock-n.csv.lock", "old.csv", "report.csv"}));
        std::filesystem::remove(lock);
    }
}

// A staging folder the user's own killed export left is undone only
// through real folders: a name its lists give through a link to a folder
// (one planted after the kill) is not reached, so the user's file at the
// link's end stays, and so does the staging folder, which still holds what
// an undo needs.
TEST_F(ExportEngine, AStagingFoldersListsAreNeverFollowedThroughALink)
{
    const std::string base = std::filesystem::canonical(out_->path()).string() + "/";
    ASSERT_TRUE(ForceDirectories(base + "home") && ForceDirectories(base + "out"));
    testsupport::WriteFile(base + "home/budget.csv", "the user's budget");
    testsupport::WriteFile(base + "home/plan.csv", "the user's plan");
    ASSERT_EQ(symlink((base + "home").c_str(), (base + "out/sub").c_str()), 0);
    const std::string staging = base + "out/.tarnwick-staging-k";
    ASSERT_EQ(mkdir(staging.c_str(), 0700), 0);
    ASSERT_TRUE(MakeStagingFolder(staging, {{"sub/plan.csv", "earlier plan"}}, {"sub/budget.csv"},
                                  {{"sub/budget.csv", base + "home/budget.csv"},
                                   {"sub/plan.csv", base + "home/plan.csv"}}));
    const std::map<std::string, std::string> home = TreeOf(base + "home");
    project_.ExportDir = base + "out";
    project_.DeleteExistingExportFiles = true;
    AddTable("numbers", "n.csv");
    Run();
    EXPECT_EQ(engine_.CompletedCount(), 1) << sink_.States(0);
    EXPECT_EQ(TreeOf(base + "home"), home);
    EXPECT_EQ(testsupport::ListEntries(base + "out"),
              (std::vector<std::string>{".tarnwick-staging-k", "n.csv", "sub"}));
    EXPECT_EQ(testsupport::ReadFile(staging + "/old/sub/plan.csv"), "earlier plan");
}

}  // namespace
