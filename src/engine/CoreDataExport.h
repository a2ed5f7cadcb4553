#pragma once
// The export loop: runs the rows of one open data set through one writer.
//
//   TCoreDataExport exporter;
//   exporter.DataSet = &query;
//   exporter.DataWriter = writer.get();
//   exporter.OnExportRecord = [&](TCoreDataExport&, int64_t, bool& abort) { abort = Terminated(); };
//   exporter.Execute();
//
// Contract of Execute: BeginExport of the writer (the first output file is
// opened, then BeginWrite), then ExportRecord for each row from the data
// set's current row on (or the writer's Iterate), reporting each written row
// through OnExportRecord, which can stop the loop; a stop takes effect after
// the row that was just written, never inside one. CompleteExport (the
// writer's Commit) runs only when the run was neither stopped nor failed.
// EndExport (close the file, EndWrite, name the files of a complete export
// or drop them) and OnAfterExport run whatever happened; an exception passes
// on unchanged.

#include <cstdint>
#include <functional>

#include "engine/CommonStorage.h"
#include "platform/sys/Exception.h"

class TDataSet;
class TCoreDataWriter;

class EDataExportError : public Exception {
public:
    using Exception::Exception;
};

class TCoreDataExport : public TPersistent {
public:
    // Not owned.
    TDataSet* DataSet = nullptr;
    TCoreDataWriter* DataWriter = nullptr;
    // Above 0: the run stops after that many rows.
    int32_t MaxRecords = 0;

    std::function<void(TCoreDataExport&)> OnBeforeExport;
    std::function<void(TCoreDataExport&)> OnAfterExport;
    // After each written row; recNo is the new ExportedCount; setting abort
    // stops the run.
    std::function<void(TCoreDataExport&, int64_t recNo, bool& abort)> OnExportRecord;

    // One run. EDataExportError "DataSet is not specified!" or
    // "DataWriter is not specified!" before anything else.
    void Execute();
    // The per-row step; a self-iterating writer calls it for each row.
    void RecordExported(bool& abort);

    int64_t ExportedCount() const { return exportedCount_; }
    // The last run was stopped through OnExportRecord.
    bool Aborted() const { return aborted_; }

private:
    int64_t exportedCount_ = 0;
    bool aborted_ = false;
};
