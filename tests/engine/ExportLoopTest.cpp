// The export loop: the order of the writer's steps, stop requests, row
// limits, self-iterating writers and failures.

#include "engine/CSVDataWriter.h"
#include "engine/CoreDataExport.h"
#include "engine/CoreDataWriter.h"

#include "WriterTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A writer that records the calls it gets; optionally walks the data set
// itself or fails at a given row.
class TRecordingWriter : public TCoreDataWriter {
public:
    void OpenFile(const std::string&, TDataSet&) override { log += "open;"; }
    void CloseFile() override { log += "close;"; }
    void BeginWrite(TDataSet&) override { log += "begin;"; }
    void EndWrite() override { log += "end;"; }
    void Commit() override { log += "commit;"; }
    void WriteRecord(TDataSet& ds) override
    {
        const int64_t n = ds.Fields(0).AsLargeInt();
        if (n == failAt) throw std::runtime_error("write failed");
        log += "row" + std::to_string(n) + ";";
    }
    bool IsSelfIterating() const override { return selfIterating; }
    void Iterate(TDataSet& ds, TCoreDataExport& exporter) override
    {
        for (bool abort = false; !ds.Eof() && !abort; ds.Next()) {
            log += "own" + std::to_string(ds.Fields(0).AsLargeInt()) + ";";
            exporter.RecordExported(abort);
        }
    }

    std::string log;
    int64_t failAt = -1;
    bool selfIterating = false;
};

struct TLoopRun {
    TRecordingWriter writer;
    std::unique_ptr<TMemDataSet> ds;
    TCoreDataExport exporter;
    std::string events;

    explicit TLoopRun(int rows) : ds(writertest::Numbers(rows))
    {
        exporter.DataSet = ds.get();
        exporter.DataWriter = &writer;
        exporter.OnBeforeExport = [this](TCoreDataExport&) { events += "before;"; };
        exporter.OnAfterExport = [this](TCoreDataExport&) {
            events += "after;";
            EXPECT_FALSE(ds->ControlsDisabled());
        };
    }
};

TEST(ExportLoop, RunsTheWriterStepsInOrder)
{
    struct Case {
        int rows;
        int maxRecords;
        const char* log;
        int64_t exported;
    } cases[] = {
        {3, 0, "begin;row1;row2;row3;commit;close;end;", 3},
        {0, 0, "begin;commit;close;end;", 0},
        {10, 5, "begin;row1;row2;row3;row4;row5;commit;close;end;", 5},
    };
    for (const Case& c : cases) {
        TLoopRun run(c.rows);
        run.exporter.MaxRecords = c.maxRecords;
        run.exporter.Execute();
        EXPECT_EQ(run.writer.log, c.log);
        EXPECT_EQ(run.events, "before;after;");
        EXPECT_EQ(run.exporter.ExportedCount(), c.exported);
        EXPECT_EQ(run.writer.RecordCount(), c.exported);
        EXPECT_FALSE(run.exporter.Aborted());
    }
}

TEST(ExportLoop, AStopEndsTheLoopAfterTheCurrentRowWithoutCommit)
{
    TLoopRun run(5);
    std::vector<int64_t> seen;
    run.exporter.OnExportRecord = [&](TCoreDataExport&, int64_t recNo, bool& abort) {
        seen.push_back(recNo);
        abort = recNo == 2;
    };
    run.exporter.Execute();
    EXPECT_EQ(run.writer.log, "begin;row1;row2;close;end;");
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(run.exporter.Aborted());
    EXPECT_EQ(run.exporter.ExportedCount(), 2);

    // The next run starts afresh.
    run.ds->First();
    run.exporter.OnExportRecord = nullptr;
    run.writer.log.clear();
    run.exporter.Execute();
    EXPECT_FALSE(run.exporter.Aborted());
    EXPECT_EQ(run.exporter.ExportedCount(), 5);
}

TEST(ExportLoop, ASelfIteratingWriterReportsItsOwnRows)
{
    TLoopRun run(3);
    run.writer.selfIterating = true;
    run.exporter.OnExportRecord = [](TCoreDataExport&, int64_t recNo, bool& abort) { abort = recNo == 2; };
    run.exporter.Execute();
    EXPECT_EQ(run.writer.log, "begin;own1;own2;close;end;");
    EXPECT_EQ(run.exporter.ExportedCount(), 2);
    EXPECT_EQ(run.writer.RecordCount(), 0);
    EXPECT_TRUE(run.exporter.Aborted());
}

TEST(ExportLoop, AFailureClosesTheOutputAndPassesOn)
{
    TLoopRun run(3);
    run.writer.failAt = 2;
    EXPECT_THROW(run.exporter.Execute(), std::runtime_error);
    EXPECT_EQ(run.writer.log, "begin;row1;close;end;");  // no commit
    EXPECT_EQ(run.events, "before;after;");
}

TEST(ExportLoop, MissingPartsAreReportedBeforeAnythingHappens)
{
    TLoopRun run(1);
    run.exporter.DataSet = nullptr;
    run.exporter.DataWriter = nullptr;
    try {
        run.exporter.Execute();
        FAIL();
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.Message(), "DataSet is not specified!");
    }
    run.exporter.DataSet = run.ds.get();
    try {
        run.exporter.Execute();
        FAIL();
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.Message(), "DataWriter is not specified!");
    }
    EXPECT_EQ(run.events, "");
    EXPECT_EQ(run.writer.log, "");
}

TEST(ExportLoop, ARefusedFileStillEndsTheExport)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("x.csv"), "kept");
    TCSVDataWriter writer;
    writer.CSVProperties().FileProp().FileName = dir.file("x.csv");
    bool ended = false;
    auto ds = writertest::Numbers(2);
    TCoreDataExport exporter;
    exporter.DataSet = ds.get();
    exporter.DataWriter = &writer;
    exporter.OnAfterExport = [&](TCoreDataExport&) { ended = true; };
    EXPECT_THROW(exporter.Execute(), EDataWriterError);
    EXPECT_TRUE(ended);
    EXPECT_EQ(testsupport::ReadFile(dir.file("x.csv")), "kept");
}

}  // namespace
