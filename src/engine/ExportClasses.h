#pragma once
// The export engine and its workers. The engine runs one project: it starts
// up to ThreadCount workers (or one thread that drives an external dump
// utility), hands out the exported objects one at a time in project order and
// counts started and completed objects. Each worker has its own writer, its
// own clone of the database connection, and reports every step of every
// object as a posted progress message:
//
//   TExportEngine engine;
//   engine.Database = &connectedDatabase;
//   engine.WindowHandle = &progressSink;   // null: nothing is posted
//   engine.Start(project);
//   while (engine.IsRunning()) { if (engine.IsTimedOut()) engine.Stop(); ... }
//   engine.WaitFor();
//
// Progress message: Msg = ExportProgressMessage(), WParam =
// MakeProgressParam(objectIndex, state), LParam = a number, Text = the text
// of states 6, 10, 11 and 12 (owned by the receiver).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CoreDataWriter.h"
#include "engine/ExportCommon.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"
#include "platform/sys/MessageSink.h"
#include "platform/sys/Threads.h"

class TCoreDatabase;
class TCoreDataExport;
class TDbQuery;
class TProjectInfo;
class TExportEngine;
class TExportExternalAppThread;

class EExportEngineError : public Exception {
public:
    using Exception::Exception;
};

// States of the progress message.
enum : int {
    esStarted = 1,
    esRowCount = 2,
    esOpening = 3,
    esExporting = 4,
    esRowsWritten = 5,
    esFailed = 6,
    esCompleted = 7,
    esAborted = 8,
    esUtilityOutput = 10,
    esUtilityError = 11,
    esFileCreated = 12,
    // Another export, of this run or another process, writes the object's
    // file or folder: lParam 1 and the name while this one waits for it, 0
    // once it has it.
    esWaiting = 13
};

// The id of the progress message, registered once per process under
// "Tarnwick_ExportProgress_Message_" and the tick count of that moment.
uint32_t ExportProgressMessage();

// State in the low 16 bits, object index in the high 16 bits.
uint64_t MakeProgressParam(int objectIndex, int state);
int ProgressParamObjectIndex(uint64_t wParam);
int ProgressParamState(uint64_t wParam);
// "Preparing...", "Waiting...", "Opening...", "Exporting...", "Failed",
// "Completed", "Aborted"; "Not run" for any other state.
std::string ExportStateText(int state);
int ObjectTypeImageIndex(TExportObjectType type);
int ObjectTypeFolderImageIndex(TExportObjectType type);

// Applies a file-name template: "{file_name}" and "{file_ext}" (any case)
// stand for the file name without its extension (its folder kept) and the
// extension without dots; everything else is a date-time pattern formatted
// with `dateTime`. "{file_name}yyyyMMdd.{file_ext}" turns Orders.csv on
// 2024-03-05 into Orders20240305.csv.
void FormatExportFileName(std::string_view fileTemplate, std::string_view fileName, std::string& result,
                          TDateTime dateTime);

// One worker: exports objects until none is left or it is asked to stop.
// A failure of an object is reported (state 6) and the worker goes on.
class TExportThread : public TThread {
public:
    explicit TExportThread(TExportEngine& engine);
    ~TExportThread() override;

    // A writer of the export type from the writer registry, or null.
    static std::unique_ptr<TCoreDataWriter> CreateWriter(TExportTypeCode exportType);

    int64_t RowCount() const { return rowCount_; }
    int64_t RowsWritten() const { return rowsWritten_; }

    // The statements of the current object (public for tests and the log).
    std::string BuildSelectSQL();
    int64_t CountRows();

protected:
    void Execute() override;

private:
    void ExportObject(int index);
    // Sets the writer up for the current object; its file capability or null.
    IFileWritable* SetUpWriter();
    // The locks an object's output takes: `target` says whether it writes
    // one file, the parts of a split file, or files of its own naming in a
    // folder.
    static std::vector<std::unique_ptr<TNamedMutex>> OutputLocks(const std::string& output, TMutexTarget target);
    // Takes the locks of the file or folder the object writes, all or none,
    // waiting while another export holds one; false when the run was stopped
    // meanwhile. Exception when one cannot be taken.
    bool AcquireFileLock(const std::string& name, TMutexTarget target);
    // A run's one shared file stays locked until the run ends (`runEnded`).
    void ReleaseFileLock(bool runEnded = false);
    void EnsureConnection();
    std::unique_ptr<TDbQuery> OpenStatement(const std::string& sql, unsigned options);
    // Exported: the writer ran for the object, so its notes are the object's.
    void CompleteObject(bool exported = false);
    // The failure message's note on the files the failed object left unwritten.
    std::string DroppedFilesText() const;
    void BeginSharedFile();
    void EndSharedFile();
    void PostState(int state, int64_t value = 0, std::optional<std::string> text = std::nullopt);
    void PostRowsWritten(bool forced);
    void OnRow(int64_t recNo, bool& abort);

    TExportEngine& engine_;
    std::unique_ptr<TCoreDatabase> clonedDatabase_;
    std::unique_ptr<TCoreDataWriter> writer_;
    std::unique_ptr<TCoreDataExport> dataExport_;
    IMultiObjectWritable* multiObject_ = nullptr;
    std::string setupError_;
    bool sharedFileBegun_ = false;
    bool sharedFileEnded_ = false;
    // The objects that completed into the file shared by all objects.
    std::vector<int> sharedObjects_;

    TExportedObjectInfo* currentObject_ = nullptr;
    int currentIndex_ = -1;
    std::vector<std::unique_ptr<TNamedMutex>> fileLocks_;
    int64_t rowCount_ = -1;
    int64_t rowsWritten_ = 0;
    uint64_t lastRowsTick_ = 0;
    bool rowsReported_ = false;
};

class TExportEngine {
public:
    TExportEngine();
    ~TExportEngine();
    TExportEngine(const TExportEngine&) = delete;
    TExportEngine& operator=(const TExportEngine&) = delete;

    // The connected database; not owned. Workers only clone it.
    TCoreDatabase* Database = nullptr;
    // Receives the progress messages; not owned; null posts nothing.
    IMessageSink* WindowHandle = nullptr;
    // Time of the run (start time, timeout, row-message rate); not owned.
    const IClock* Clock = &SystemClock();

    // Starts a run and returns at once. EExportEngineError without a
    // database.
    void Start(TProjectInfo& project);
    // Asks the run to stop: workers end after their current row and take no
    // further object; a utility's process is ended.
    void Stop();
    void WaitFor();
    bool IsRunning();
    bool IsTimedOut() const;

    // For the threads.
    bool NextObject(TExportedObjectInfo*& object, int& index);
    void IncStarted();
    void IncCompleted();
    // An object counted as completed whose rows are in no file after all.
    void DecCompleted();
    // An object stopped mid-way by Stop (not failed).
    void IncAborted();
    bool IsSingleFileExport() const;
    std::string ApplyFileNameTemplate(const std::string& fileName) const;
    // A name the user gave, as a full path: a relative one (also one made
    // by the date template) lies in the project's export folder.
    std::string ResolveOutputName(const std::string& fileName) const;
    // The output files of the current run.
    TRunOutputFiles& RunOutputFiles() { return *runFiles_; }
    const TRunOutputFiles& RunOutputFiles() const { return *runFiles_; }
    void PostProgress(int objectIndex, int state, int64_t value, std::optional<std::string> text) const;
    void SetExternalResult(int exitCode, const std::string& error);
    // What the run wants the user told beyond the counts (an object's
    // "'<object>': <note>", a file not written), in the order added.
    // Thread-safe.
    void AddNote(const std::string& note);
    std::vector<std::string> Notes() const;

    TProjectInfo* Project() const { return project_; }
    int StartedCount() const;
    int CompletedCount() const;
    int AbortedCount() const;
    int ObjectCount() const;
    bool Aborted() const;
    TDateTime StartTime() const { return startTime_; }
    // Milliseconds from Start to the end of the run's last worker; while the
    // run goes on, to now.
    uint64_t ElapsedMs();
    const std::string& ExportFileName() const { return exportFileName_; }
    // Why the run's one file cannot be written (a link the system would not
    // follow, a device or FIFO); empty when it can be.
    const std::string& ExportFileRefusal() const { return exportFileRefusal_; }
    // Exit code of the external utility; 0 until it ends.
    int ExitCode() const;
    // Why the external utility failed to run to its end (could not start,
    // timed out); empty otherwise.
    std::string ExternalError() const;
    bool IsExternalRun() const;
    int ThreadCount();

private:
    TProjectInfo* project_ = nullptr;
    std::vector<std::unique_ptr<TExportThread>> threads_;
    std::unique_ptr<TExportExternalAppThread> externalThread_;
    int nextObjectIndex_ = 0;
    mutable std::mutex workListMutex_;
    mutable std::mutex counterMutex_;
    int startedCount_ = 0;
    int completedCount_ = 0;
    int abortedCount_ = 0;
    int exitCode_ = 0;
    std::string externalError_;
    std::vector<std::string> notes_;
    bool aborted_ = false;
    TDateTime startTime_ = 0;
    uint64_t startTick_ = 0;
    uint64_t endTick_ = 0;  // guarded by counterMutex_
    std::string exportFileName_;
    std::string exportFileRefusal_;
    std::unique_ptr<TRunOutputFiles> runFiles_ = std::make_unique<TRunOutputFiles>();
};
