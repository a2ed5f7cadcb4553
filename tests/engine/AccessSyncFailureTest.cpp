// An Access run whose disk fails a sync (fdatasync answering EIO) at each
// of its syncs in turn: the report and the file agree, object by object, as
// mdbtools reads the file, and a later run of the objects that failed is not
// refused for a table the failure left behind.

#include "engine/AccessDataWriter.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "engine/ProjectClasses.h"
#include "writers/Writers.h"

#include "KillPoints.h"
#include "WriterTestSupport.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

using testsupport::TempDir;

struct TObject {
    const char* source;
    const char* table;
    int rows;  // in the sample database
};

const TObject kEarlier{"customers", "Kunden", 0};
const TObject kAdded[] = {{"orders", "Orders", 0}, {"order_lines", "Lines", 4}};

class AccessSyncFailure : public writertest::SampleDatabaseSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::HaveProgram("mdb-tables"));
        RegisterAllWriters();
        database_.SetName(db_->path);
        ASSERT_TRUE(database_.Connect());
        file_ = out_.file("sales.mdb");
    }
    void TearDown() override { killpoints::FailCalls(nullptr, -1, 0); }

    // Runs the objects into the file, in place; the indexes of those that
    // completed.
    std::vector<int> Run(const std::vector<TObject>& objects)
    {
        TProjectInfo project;
        project.SetExportTypeCode(TExportTypeCode::MDB);
        project.RecreateExportOptions();
        project.DatabaseConnection().SetConnectionKind(3);
        project.ExportDir = out_.path().string();
        project.ExportFile = file_;
        for (const TObject& o : objects) {
            TExportedObjectInfo& object = *project.ExportTables().Add();
            object.ObjType = eotTable;
            object.TableName = o.source;
            object.DestTableName = o.table;
            object.OrderSql = "1";
        }
        sink_.Clear();
        TExportEngine engine;
        engine.Database = &database_;
        engine.WindowHandle = &sink_;
        engine.Start(project);
        engine.WaitFor();
        summary_ = GetExportResultText(engine, false, 0);
        std::vector<int> completed;
        failures_.clear();
        for (int i = 0; i < static_cast<int>(objects.size()); ++i)
            for (const TPostedMessage& m : sink_.Messages()) {
                if (ProgressParamObjectIndex(m.WParam) != i) continue;
                if (ProgressParamState(m.WParam) == esCompleted) completed.push_back(i);
                if (ProgressParamState(m.WParam) == esFailed) failures_ += m.Text.value_or("") + "\n";
            }
        EXPECT_EQ(static_cast<int>(completed.size()), engine.CompletedCount()) << summary_;
        return completed;
    }

    // The tables mdbtools finds in the file, sorted.
    std::vector<std::string> Tables() const
    {
        const testsupport::CommandResult r = testsupport::Run({"mdb-tables", "-1", file_});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> tables;
        for (size_t at = 0; at < r.out.size();) {
            size_t nl = r.out.find('\n', at);
            if (nl == std::string::npos) nl = r.out.size();
            if (nl > at) tables.push_back(r.out.substr(at, nl - at));
            at = nl + 1;
        }
        std::sort(tables.begin(), tables.end());
        return tables;
    }

    // The rows of a table, as mdbtools counts them.
    long Rows(const std::string& table) const
    {
        const testsupport::CommandResult r = testsupport::Run({"mdb-count", file_, table});
        EXPECT_EQ(r.exitCode, 0) << table << ": " << r.err;
        return std::atol(r.out.c_str());
    }

    // The source table's rows, as sqlite3 counts them.
    long SourceRows(const std::string& source) const
    {
        const testsupport::CommandResult r =
            testsupport::Run({"sqlite3", db_->path, "select count(*) from " + source});
        return std::atol(r.out.c_str());
    }

    TempDir out_;
    std::string file_;
    testsupport::TSqliteCoreDatabase database_;
    writertest::TMessageRecorder sink_;
    std::string summary_;
    std::string failures_;  // the failed objects' messages
};

// Each sync of a run adding two tables to an existing database fails in
// turn, alone, and with the one after it (a switch that cannot be undone
// either): the file holds the earlier table and exactly the tables the run
// reports as exported, each whole; a run of the objects that failed then
// adds them.
TEST_F(AccessSyncFailure, TheFileHoldsWhatTheReportSaysAtEverySync)
{
    ASSERT_EQ(Run({kEarlier}).size(), 1u) << summary_;
    const std::string earlier = testsupport::ReadFile(file_);
    const std::vector<TObject> added(std::begin(kAdded), std::end(kAdded));

    killpoints::FailCalls("fdatasync", -1, 0);
    ASSERT_EQ(Run(added).size(), 2u) << summary_;
    const long syncs = killpoints::CountedOf();
    ASSERT_GE(syncs, 6) << "three syncs a table at least";

    for (const long failing : {1L, 2L}) {
        for (long at = 0; at + failing <= syncs; ++at) {
            SCOPED_TRACE("syncs " + std::to_string(at) + " to " + std::to_string(at + failing - 1) + " fail");
            testsupport::WriteFile(file_, earlier);
            killpoints::FailCalls("fdatasync", at, EIO, failing);
            const std::vector<int> completed = Run(added);
            killpoints::FailCalls(nullptr, -1, 0);

            std::vector<std::string> want{kEarlier.table};
            std::vector<TObject> failed;
            for (int i = 0; i < 2; ++i) {
                if (std::find(completed.begin(), completed.end(), i) != completed.end())
                    want.push_back(kAdded[i].table);
                else
                    failed.push_back(kAdded[i]);
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(Tables(), want) << summary_;
            EXPECT_NE(summary_.find(std::to_string(completed.size()) + " of 2 object(s) has been exported"),
                      std::string::npos)
                << summary_;
            for (const int i : completed) EXPECT_EQ(Rows(kAdded[i].table), SourceRows(kAdded[i].source));
            if (completed.size() < 2) {
                EXPECT_NE(failures_.find(std::strerror(EIO)), std::string::npos) << failures_;
            }

            EXPECT_EQ(Run(failed).size(), failed.size()) << summary_;
            EXPECT_EQ(Tables(), (std::vector<std::string>{"Kunden", "Lines", "Orders"}));
            for (const TObject& o : kAdded) EXPECT_EQ(Rows(o.table), SourceRows(o.source)) << o.table;
        }
    }
}

}  // namespace
