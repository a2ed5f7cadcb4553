#include "engine/ExportClasses.h"

#include <algorithm>

#include <sys/stat.h>

#include "engine/CoreDataExport.h"
#include "engine/CoreMeta.h"
#include "engine/ExternalExport.h"
#include "engine/ProjectClasses.h"
#include "engine/QueryParameters.h"
#include "engine/QueryCountSQL.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"
#include "platform/sys/Utf8.h"

// ---- Progress message ----

uint32_t ExportProgressMessage()
{
    static const uint32_t id =
        RegisterWindowMessage("Tarnwick_ExportProgress_Message_" + std::to_string(GetTickCount()));
    return id;
}

uint64_t MakeProgressParam(int objectIndex, int state)
{
    return (static_cast<uint64_t>(static_cast<uint16_t>(objectIndex)) << 16) | static_cast<uint16_t>(state);
}

int ProgressParamObjectIndex(uint64_t wParam) { return static_cast<int>((wParam >> 16) & 0xFFFF); }

int ProgressParamState(uint64_t wParam) { return static_cast<int>(wParam & 0xFFFF); }

std::string ExportStateText(int state)
{
    switch (state) {
    case esStarted: return GetLocalizedString("sPreparing", "Preparing...");
    case esWaiting: return GetLocalizedString("sWaiting", "Waiting...");
    case esOpening: return GetLocalizedString("sOpening", "Opening...");
    case esExporting: return GetLocalizedString("sExporting", "Exporting...");
    case esFailed: return GetLocalizedString("sFailed", "Failed");
    case esCompleted: return GetLocalizedString("sCompleted", "Completed");
    case esAborted: return GetLocalizedString("sAborted", "Aborted");
    default: return GetLocalizedString("sNotRun", "Not run");
    }
}

int ObjectTypeImageIndex(TExportObjectType type)
{
    switch (type) {
    case eotTable: return 0;
    case eotView: return 9;
    case eotQuery: return 11;
    }
    return -1;
}

int ObjectTypeFolderImageIndex(TExportObjectType type)
{
    switch (type) {
    case eotTable: return 4;
    case eotView: return 10;
    case eotQuery: return 12;
    }
    return -1;
}

// ---- File names ----

namespace {

void ReplaceNoCase(std::string& text, std::string_view what, char by)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (i + what.size() <= text.size() && Utf8SameText(std::string_view(text).substr(i, what.size()), what)) {
            out += by;
            i += what.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

// The query's lines joined by line breaks.
std::string QueryText(const TStringList& lines)
{
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

void FormatExportFileName(std::string_view fileTemplate, std::string_view fileName, std::string& result,
                          TDateTime dateTime)
{
    std::string pattern(fileTemplate);
    ReplaceNoCase(pattern, "{file_name}", '\x01');
    ReplaceNoCase(pattern, "{file_ext}", '\x02');
    const std::string formatted = FormatDateTime(pattern, dateTime, UserFormatSettings());
    const std::string ext = ExtractFileExt(fileName);
    const std::string stem = ChangeFileExt(fileName, "");
    std::string extNoDots;
    for (char c : ext)
        if (c != '.') extNoDots += c;
    result.clear();
    for (char c : formatted) {
        if (c == '\x01')
            result += stem;
        else if (c == '\x02')
            result += extNoDots;
        else
            result += c;
    }
}

// ---- Worker ----

TExportThread::TExportThread(TExportEngine& engine) : engine_(engine) {}

TExportThread::~TExportThread()
{
    Terminate();
    WaitFor();
}

std::unique_ptr<TCoreDataWriter> TExportThread::CreateWriter(TExportTypeCode exportType)
{
    return CreateDataWriter(exportType);
}

void TExportThread::PostState(int state, int64_t value, std::optional<std::string> text)
{
    engine_.PostProgress(currentIndex_, state, value, std::move(text));
}

void TExportThread::PostRowsWritten(bool forced)
{
    const uint64_t now = engine_.Clock->TickCount();
    if (forced || rowsWritten_ == rowCount_ || !rowsReported_ || now - lastRowsTick_ > 1000) {
        lastRowsTick_ = now;
        rowsReported_ = true;
        PostState(esRowsWritten, rowsWritten_);
    }
}

void TExportThread::OnRow(int64_t recNo, bool& abort)
{
    abort = Terminated();
    rowsWritten_ = recNo;
    PostRowsWritten(false);
}

void TExportThread::Execute()
{
    TProjectInfo& project = *engine_.Project();
    const TExportTypeCode exportType = project.GetExportTypeCode();
    try {
        writer_ = CreateWriter(exportType);
        if (!writer_)
            throw EExportEngineError(Format("There is no writer for the export type '%s'.", {project.ExportType}));
        if (project.ExportOptions()) writer_->Properties().Assign(*project.ExportOptions());
        writer_->OnFileCreated = [this](TCoreDataWriter&, const std::string& fileName) {
            PostState(esFileCreated, 0, fileName);
        };
        dataExport_ = std::make_unique<TCoreDataExport>();
        dataExport_->DataWriter = writer_.get();
        dataExport_->OnExportRecord = [this](TCoreDataExport&, int64_t recNo, bool& abort) { OnRow(recNo, abort); };
        multiObject_ = Supports<IMultiObjectWritable>(writer_.get());
    } catch (const std::exception& e) {
        // Every object this worker takes then fails with the reason.
        setupError_ = e.what();
        if (setupError_.empty()) setupError_ = "Unknown error";
    }

    while (!Terminated()) {
        lastRowsTick_ = 0;
        rowsReported_ = false;
        rowCount_ = -1;
        rowsWritten_ = 0;
        int index = -1;
        if (!engine_.NextObject(currentObject_, index)) break;
        currentIndex_ = index;
        ExportObject(index);
    }
    // A file shared by all objects gets its end when no object is left, also
    // after a failure of the last object or a stop.
    EndSharedFile();
    ReleaseFileLock(true);

    if (clonedDatabase_) {
        try {
            if (clonedDatabase_->GetConnected()) clonedDatabase_->Disconnect();
        } catch (const std::exception&) {
        }
        clonedDatabase_.reset();
    }
    dataExport_.reset();
    writer_.reset();
}

void TExportThread::ExportObject(int index)
{
    TProjectInfo& project = *engine_.Project();
    std::unique_ptr<TDbQuery> dataSet;
    bool started = false;
    try {
        if (!setupError_.empty()) throw EExportEngineError(setupError_);
        IFileWritable* file = SetUpWriter();
        writer_->SetRunOutputFiles(&engine_.RunOutputFiles(), index,
                                   currentObject_->TableName);
        engine_.IncStarted();
        started = true;
        PostState(esStarted);
        const std::string output = file ? file->GetFileName() : writer_->Properties().OutputFolder();
        const TMutexTarget target = !file                                              ? TMutexTarget::Folder
                                    : SplitRecordsPerFile(writer_->Properties()) > 0 ? TMutexTarget::SplitParts
                                                                                     : TMutexTarget::File;
        if (!output.empty() && !AcquireFileLock(output, target)) {
            // Stopped while waiting for the file: aborted, as a stop mid-way is.
            PostRowsWritten(true);
            engine_.IncAborted();
            PostState(esAborted);
            return;
        }
        EnsureConnection();
        try {
            rowCount_ = CountRows();
        } catch (const std::exception&) {
            rowCount_ = -1;
        }
        PostState(esRowCount, rowCount_);
        // A query's count is only an estimate (the count rewrite counts its
        // first SELECT): a query ends as empty when its rows are none.
        if (rowCount_ == 0 && currentObject_->ObjType != eotQuery) {
            CompleteObject();
            ReleaseFileLock();
            return;
        }
        PostState(esOpening);
        unsigned options = qoReserved;
        if (project.PerformanceOptions().ForwardCursor) options |= qoForwardOnly;
        if (currentObject_->ObjType == eotQuery) options |= qoParamCheck;
        dataSet = OpenStatement(BuildSelectSQL(), options);
        if (dataSet->IsEmpty()) {
            CompleteObject();
            TCoreDatabase::FreeDataSet(dataSet);
            ReleaseFileLock();
            return;
        }
        PostState(esExporting);
        if (engine_.IsSingleFileExport()) BeginSharedFile();
        dataExport_->DataSet = dataSet.get();
        dataExport_->Execute();
        dataExport_->DataSet = nullptr;
        TCoreDatabase::FreeDataSet(dataSet);
        ReleaseFileLock();
        if (dataExport_->Aborted()) {
            PostRowsWritten(true);
            engine_.IncAborted();
            PostState(esAborted);
        } else {
            CompleteObject(true);
        }
    } catch (const std::exception& e) {
        if (dataExport_) dataExport_->DataSet = nullptr;
        try {
            TCoreDatabase::FreeDataSet(dataSet);
        } catch (const std::exception&) {
            dataSet.reset();
        }
        ReleaseFileLock();
        if (!started) {
            // The object still counts as taken, so the summary counts it as failed.
            engine_.IncStarted();
        }
        PostRowsWritten(true);
        PostState(esFailed, 0, std::string(e.what()) + DroppedFilesText());
    }
}

namespace {

std::string NotWrittenText(const TDroppedOutputFile& file)
{
    return file.KeptEarlierFile
               ? Format("The file '%s' was not written; the earlier file is left as it was.", {file.FileName})
               : Format("The file '%s' was not written.", {file.FileName});
}

}  // namespace

std::string TExportThread::DroppedFilesText() const
{
    if (!writer_) return {};
    const std::vector<TDroppedOutputFile>& dropped = writer_->DroppedFiles();
    if (dropped.empty()) return {};
    const TDroppedOutputFile& first = dropped.front();
    if (dropped.size() > 1)
        return "\r\n" + Format("%d files were not written, the first '%s'; earlier files of those names are left "
                                "as they were.",
                                {static_cast<int>(dropped.size()), first.FileName});
    return "\r\n" + NotWrittenText(first);
}

void TExportThread::CompleteObject(bool exported)
{
    PostRowsWritten(true);
    engine_.IncCompleted();
    if (exported && sharedFileBegun_) sharedObjects_.push_back(currentIndex_);
    // The writer's notes go with the object's result (its line on the
    // progress page, which is the log) and into the run's summary; what they
    // only count is listed in the line alone.
    std::string notes;
    if (exported) {
        for (const std::string& note : writer_->Notes()) {
            notes += (notes.empty() ? "" : " ") + note;
            engine_.AddNote("'" + currentObject_->TableName + "': " + note);
        }
        for (const std::string& line : writer_->Log()) notes += (notes.empty() ? "" : " ") + line;
    }
    if (notes.empty())
        PostState(esCompleted, rowsWritten_);
    else
        PostState(esCompleted, rowsWritten_, notes);
}

void TExportThread::BeginSharedFile()
{
    if (!multiObject_ || sharedFileBegun_) return;
    sharedFileBegun_ = true;
    try {
        multiObject_->BeginObjects();
    } catch (const std::exception& e) {
        // No object of the run has a file to go into.
        setupError_ = e.what();
        throw;
    }
}

void TExportThread::EndSharedFile()
{
    if (!multiObject_ || !sharedFileBegun_ || sharedFileEnded_) return;
    sharedFileEnded_ = true;
    // Whether the file takes its name is known only now: the summary says
    // when it did not.
    const size_t dropped = writer_->DroppedFiles().size();
    std::string failure;
    try {
        multiObject_->EndObjects();
    } catch (const std::exception& e) {
        failure = e.what();
        engine_.AddNote(failure);
    }
    const std::string fileName = ExpandFileName(engine_.ExportFileName());
    TDroppedOutputFile notWritten{fileName, FileExists(fileName)};
    const std::vector<TDroppedOutputFile>& files = writer_->DroppedFiles();
    for (size_t i = dropped; i < files.size(); ++i) {
        engine_.AddNote(NotWrittenText(files[i]));
        if (files[i].FileName == fileName) notWritten = files[i];
    }
    if (engine_.RunOutputFiles().WasWritten(fileName)) return;
    // The objects that completed into the file are in no file after all.
    const std::string reason = (failure.empty() ? "" : failure + "\r\n") + NotWrittenText(notWritten);
    for (const int index : sharedObjects_) {
        engine_.DecCompleted();
        engine_.PostProgress(index, esFailed, 0, reason);
    }
}

IFileWritable* TExportThread::SetUpWriter()
{
    TProjectInfo& project = *engine_.Project();
    TExportedObjectInfo& object = *currentObject_;
    TDataWriterProperties& props = writer_->Properties();
    IFileWritable* file = Supports<IFileWritable>(&props);
    if (file) {
        if (engine_.IsSingleFileExport()) {
            if (!engine_.ExportFileRefusal().empty()) throw EInOutError(engine_.ExportFileRefusal());
            file->SetFileName(engine_.ExportFileName());
            // The shared file replaces the old one only when it is complete.
            file->SetDropFileIsExist(project.DeleteExistingExportFiles);
        } else {
            // A name made from the object's own name stays inside the export folder.
            std::string name = object.FileName;
            if (Trim(name).empty())
                name = ObjectNameToFileName(object.TableName) + ExportTypeExtension(project.GetExportTypeCode());
            // A name that is a link is written through, as far as the
            // system would follow it.
            file->SetFileName(FollowFileName(engine_.ResolveOutputName(engine_.ApplyFileNameTemplate(name))));
            file->SetDropFileIsExist(object.DropExistingFile || project.DeleteExistingExportFiles);
        }
    }
    // Objects that share one file on request are not split.
    const bool sharedOnRequest =
        ExportTypeCanUseSingleFile(project.GetExportTypeCode()) && project.UseSingleExportFile;
    if (IMultipleFileWritable* split = Supports<IMultipleFileWritable>(&props); split && !sharedOnRequest) {
        split->SetUseMultipleFiles(object.UseMultipleFiles);
        split->SetRecordsPerFile(object.RecordsPerFile);
    }
    const std::string objectDir = Trim(object.ExportDir).empty() ? std::string() : engine_.ResolveOutputName(object.ExportDir);
    props.TakeObjectValues({object, project.ExportDir, objectDir});
    return file;
}

std::vector<std::unique_ptr<TNamedMutex>> TExportThread::OutputLocks(const std::string& output, TMutexTarget target)
{
    // The folder; a file, or the parts of a split export (never the file of
    // the name itself, which the export does not write); and for a file or
    // the parts, shared with every other file such a split export could
    // write, the parts of each split export one of whose parts could have
    // this name.
    std::vector<std::unique_ptr<TNamedMutex>> locks;
    locks.push_back(std::make_unique<TNamedMutex>(output, target));
    if (target == TMutexTarget::Folder) return locks;
    const std::string folder = ExtractFilePath(output);
    for (const std::string& base : SplitBaseFileNames(ExtractFileName(output)))
        locks.push_back(std::make_unique<TNamedMutex>(folder + base, TMutexTarget::SplitParts, true));
    return locks;
}

bool TExportThread::AcquireFileLock(const std::string& name, TMutexTarget target)
{
    // The run's one file: locked since its first object.
    if (!fileLocks_.empty()) return true;
    const std::string output = ExpandFileName(name);
    // A file whose folder is not there cannot be written: said as the
    // writer would, before any lock is looked for beside it.
    struct stat folder {};
    if (target != TMutexTarget::Folder && ::stat(ExtractFilePath(output).c_str(), &folder) != 0)
        throw EInOutError("Cannot create file \"" + output + "\". " + SysErrorMessage(errno));
    // The file and each file written beside it, by its own name.
    std::vector<std::unique_ptr<TNamedMutex>> locks = OutputLocks(output, target);
    if (target != TMutexTarget::Folder)
        for (const std::string& side : writer_->SideFileNames(output))
            for (auto& lock : OutputLocks(ExpandFileName(side), target)) locks.push_back(std::move(lock));
    struct stat file {};
    const bool lockedItself = target == TMutexTarget::File && writer_->LocksExistingFileItself() &&
                              ::stat(output.c_str(), &file) == 0 && S_ISREG(file.st_mode);
    if (lockedItself) locks.push_back(std::make_unique<TNamedMutex>(output, TMutexTarget::FileItself));
    std::vector<bool> held(locks.size(), false);
    const auto releaseHeld = [&] {
        for (size_t i = 0; i < locks.size(); ++i)
            if (held[i]) {
                locks[i]->Unlock();
                held[i] = false;
            }
    };
    bool waiting = false;
    for (;;) {
        try {
            size_t busy = 0;
            while (busy < locks.size() && (held[busy] || locks[busy]->TryLock(0))) held[busy++] = true;
            if (busy == locks.size()) break;
            // Another export writes it, in this run or another process (a
            // scheduled run beside one started by hand): this one waits as
            // long as that takes, or until it is stopped, holding none of its
            // locks meanwhile, so that two exports never wait for each other.
            releaseHeld();
            if (!waiting) PostState(esWaiting, 1, output);
            waiting = true;
            while (!locks[busy]->TryLock(100))
                if (Terminated()) return false;
            held[busy] = true;
        } catch (const EFolderNotWritable&) {
            // A file written where it lies, in a folder this account may
            // write nothing into: locked by itself alone.
            if (!lockedItself || locks.size() == 1) throw;
            releaseHeld();
            locks.erase(locks.begin(), locks.end() - 1);
            held.assign(1, false);
        }
    }
    if (waiting) PostState(esWaiting, 0);
    fileLocks_ = std::move(locks);
    return true;
}

void TExportThread::ReleaseFileLock(bool runEnded)
{
    // Between two objects another process could give the run's one file a
    // name, which the run's own would then replace.
    if (fileLocks_.empty() || (engine_.IsSingleFileExport() && !runEnded)) return;
    for (auto& lock : fileLocks_) lock->Unlock();
    fileLocks_.clear();
}

void TExportThread::EnsureConnection()
{
    if (!clonedDatabase_) clonedDatabase_ = engine_.Database->Clone();
    if (!clonedDatabase_->GetConnected()) {
        clonedDatabase_->Connect();
        engine_.Database->CopyMetadataTo(clonedDatabase_.get());
    }
}

std::unique_ptr<TDbQuery> TExportThread::OpenStatement(const std::string& sql, unsigned options)
{
    TProjectInfo& project = *engine_.Project();
    std::unique_ptr<TDbQuery> query = clonedDatabase_->CreateQuery(sql, options);
    if (project.DatabaseConnection().GetConnectionKind() != 0 && currentObject_->ObjType == eotQuery)
        AssignQueryParameters(currentObject_->QueryParams(), *query);
    query->Open();
    return query;
}

int64_t TExportThread::CountRows()
{
    if (!clonedDatabase_) return -1;
    const TExportedObjectInfo& object = *currentObject_;
    std::string sql;
    if (object.ObjType == eotQuery) {
        sql = BuildQueryCountSQL(QueryText(object.QuerySQL), engine_.Database->ServerKind());
    } else {
        sql = "select count(*) as cfield1 from " + clonedDatabase_->QuoteQualifiedName(object.TableName);
        std::string filter;
        TrimBlanks(object.FilterSql, filter);
        if (!filter.empty()) sql += " where " + filter;
    }
    std::unique_ptr<TDbQuery> query = OpenStatement(sql, qoParamCheck);
    int64_t count = -1;
    if (query->FieldCount() == 1 && !query->IsEmpty()) count = query->Fields(0).AsLargeInt();
    TCoreDatabase::FreeDataSet(query);
    return count;
}

std::string TExportThread::BuildSelectSQL()
{
    const TExportedObjectInfo& object = *currentObject_;
    if (object.ObjType == eotQuery) return QueryText(object.QuerySQL);

    TCoreNamedItem* item = nullptr;
    TCoreFields* fields = nullptr;
    if (object.ObjType == eotTable) {
        if (TCoreTable* table = clonedDatabase_->Tables().Find(object.TableName)) {
            item = table;
            fields = &table->Fields();
        }
    } else if (TCoreView* view = clonedDatabase_->Views().Find(object.TableName)) {
        item = view;
        fields = &view->Fields();
    }
    if (!item)
        throw EExportEngineError(Format("Can't find table or view '%s' in the database.", {object.TableName}));
    fields->Refresh();

    const TServerKind kind = clonedDatabase_->ServerKind();
    const std::string alias = object.TableName == "t" ? "t1" : "t";
    auto expression = [&](const TCoreField& field) {
        const std::string name = clonedDatabase_->QuoteIdentifier(field.Name);
        if (kind == TServerKind::Oracle) {
            std::string e = alias + "." + name;
            if (field.FieldType == sqlftXml) e += ".getclobval()";
            if (IsIntervalFieldType(field.FieldType)) e = "to_char(" + e + ")";
            return e;
        }
        // The cast keeps the column's name: SQL Server names an expression
        // only by its alias.
        if (kind == TServerKind::SQLServer && field.FieldType == sqlftXml)
            return "cast(" + name + " as nvarchar(max)) as " + name;
        // A sql_variant's values are written as the types they hold, which
        // the server tells beside each one (see SqlVariantBaseTypeAlias).
        if (kind == TServerKind::SQLServer &&
            (field.FieldType == sqlftVariant || LowerCase(field.TypeName).rfind("sql_variant", 0) == 0))
            return "cast(SQL_VARIANT_PROPERTY(" + name + ", 'BaseType') as nvarchar(128)) as " +
                   clonedDatabase_->QuoteIdentifier(SqlVariantBaseTypeAlias(field.Name)) + ", " + name;
        return name;
    };
    std::string list;
    auto add = [&](const TCoreField& field) {
        if (!list.empty()) list += ", ";
        list += expression(field);
    };
    if (object.Fields().Count() > 0) {
        for (int i = 0; i < object.Fields().Count(); ++i) {
            const TExportFieldItem& chosen = *object.Fields().GetItem(i);
            if (!chosen.Exported) continue;
            if (const TCoreField* field = fields->Find(chosen.FieldName)) add(*field);
        }
    } else {
        for (int i = 0; i < fields->Count(); ++i) add(*fields->GetItem(i));
    }
    if (list.empty()) throw EExportEngineError("There are no selected fields for export in the object.");

    std::string sql = "select " + list + " from " + item->GetFullName(true);
    if (kind == TServerKind::Oracle) sql += " " + alias;
    std::string filter;
    TrimBlanks(object.FilterSql, filter);
    if (!filter.empty()) sql += " WHERE " + filter;
    std::string order;
    TrimBlanks(object.OrderSql, order);
    if (!order.empty()) sql += " ORDER BY " + order;
    return sql;
}

// ---- Engine ----

TExportEngine::TExportEngine() = default;

TExportEngine::~TExportEngine()
{
    // Workers read the project and this engine until they end.
    for (auto& thread : threads_) thread->Terminate();
    if (externalThread_) externalThread_->StopProcess();
    threads_.clear();
    externalThread_.reset();
}

bool TExportEngine::IsExternalRun() const
{
    return project_ && IsExternalUtilityExportType(project_->GetExportTypeCode());
}

bool TExportEngine::IsSingleFileExport() const
{
    if (!project_) return false;
    const TExportTypeCode type = project_->GetExportTypeCode();
    return IsSingleFileExportType(type) || (ExportTypeCanUseSingleFile(type) && project_->UseSingleExportFile);
}

std::string TExportEngine::ResolveOutputName(const std::string& fileName) const
{
    if (fileName.empty()) return fileName;
    if (fileName.front() == '/' || !project_) return ExpandFileName(fileName);
    // The folder itself may be relative only to where the program started.
    std::string folder = project_->ExportDir;
    if (Trim(folder).empty()) folder = GetCurrentDir();
    return ExpandFileName(IncludeTrailingPathDelimiter(ExpandFileName(folder)) + fileName);
}

std::string TExportEngine::ApplyFileNameTemplate(const std::string& fileName) const
{
    if (!project_ || !project_->AddDateToFilenames) return fileName;
    std::string result;
    FormatExportFileName(project_->FilenameDateTemplate, fileName, result, startTime_);
    return result;
}

void TExportEngine::Start(TProjectInfo& project)
{
    if (!Database) throw EExportEngineError("Database is not specified!.");
    if (IsRunning()) throw EExportEngineError("The export is already running.");
    threads_.clear();
    externalThread_.reset();
    project_ = &project;
    {
        std::lock_guard<std::mutex> lock(counterMutex_);
        startedCount_ = 0;
        completedCount_ = 0;
        abortedCount_ = 0;
        exitCode_ = 0;
        externalError_.clear();
        notes_.clear();
        endTick_ = 0;
    }
    nextObjectIndex_ = 0;
    aborted_ = false;
    startTime_ = Clock->Now();
    startTick_ = Clock->TickCount();
    exportFileName_.clear();
    exportFileRefusal_.clear();

    runFiles_ = std::make_unique<TRunOutputFiles>();
    // The one file of the run replaces an old one only when it is complete.
    // A name that is a link is written through, as far as the system would
    // follow it; where it would not, or the name is no file, every object
    // fails saying why.
    if (IsSingleFileExport()) {
        exportFileName_ = ResolveOutputName(ApplyFileNameTemplate(project.ExportFile));
        try {
            exportFileName_ = FollowFileName(exportFileName_);
        } catch (const EInOutError& e) {
            exportFileRefusal_ = e.Message();
        }
    }

    // Each worker notes when it ends, so the run's time is the run's even
    // when it is asked for later.
    auto noteEnd = [this](TThread&) {
        std::lock_guard<std::mutex> lock(counterMutex_);
        endTick_ = Clock->TickCount();
    };
    if (IsExternalUtilityExportType(project.GetExportTypeCode())) {
        externalThread_ = std::make_unique<TExportExternalAppThread>(*this);
        externalThread_->OnTerminate = noteEnd;
        externalThread_->Start();
        return;
    }

    TExportObjectList& objects = project.ExportTables();
    bool hasTables = false, hasViews = false;
    for (int i = 0; i < objects.Count(); ++i) {
        hasTables |= objects.GetItem(i)->ObjType == eotTable;
        hasViews |= objects.GetItem(i)->ObjType == eotView;
    }
    if (hasTables && !Database->Tables().NamesLoaded() && !Database->Tables().FullyLoaded())
        Database->Tables().RefreshNames();
    if (hasViews && !Database->Views().NamesLoaded() && !Database->Views().FullyLoaded())
        Database->Views().RefreshNames();

    std::lock_guard<std::mutex> lock(workListMutex_);
    const TPerformanceOptions& performance = project.PerformanceOptions();
    int count = performance.ThreadCount;
    if (IsSingleFileExport() || !performance.UseMultipleThreads || count <= 0) count = 1;
    while (static_cast<int>(threads_.size()) < std::min(count, objects.Count())) {
        threads_.push_back(std::make_unique<TExportThread>(*this));
        threads_.back()->OnTerminate = noteEnd;
        threads_.back()->Start();
    }
}

void TExportEngine::Stop()
{
    std::lock_guard<std::mutex> lock(workListMutex_);
    aborted_ = true;
    if (externalThread_)
        externalThread_->StopProcess();
    else
        for (auto& thread : threads_) thread->Terminate();
}

void TExportEngine::WaitFor()
{
    if (externalThread_) {
        externalThread_->WaitFor();
        return;
    }
    std::vector<TExportThread*> threads;
    {
        std::lock_guard<std::mutex> lock(workListMutex_);
        for (auto& thread : threads_) threads.push_back(thread.get());
    }
    for (TExportThread* thread : threads) thread->WaitFor();
}

bool TExportEngine::IsRunning()
{
    if (externalThread_) return !externalThread_->Finished();
    std::lock_guard<std::mutex> lock(workListMutex_);
    return std::any_of(threads_.begin(), threads_.end(), [](const auto& t) { return !t->Finished(); });
}

uint64_t TExportEngine::ElapsedMs()
{
    if (IsRunning()) return Clock->TickCount() - startTick_;
    std::lock_guard<std::mutex> lock(counterMutex_);
    return endTick_ > startTick_ ? endTick_ - startTick_ : 0;
}

bool TExportEngine::IsTimedOut() const
{
    if (!project_ || !project_->PerformanceOptions().UseExportTimeout) return false;
    const uint64_t minutes = (Clock->TickCount() - startTick_) / 60000;
    return static_cast<int64_t>(minutes) > project_->PerformanceOptions().ExportTimeout;
}

bool TExportEngine::NextObject(TExportedObjectInfo*& object, int& index)
{
    std::lock_guard<std::mutex> lock(workListMutex_);
    object = nullptr;
    index = -1;
    if (!project_ || nextObjectIndex_ >= project_->ExportTables().Count()) return false;
    index = nextObjectIndex_++;
    object = project_->ExportTables().GetItem(index);
    return true;
}

void TExportEngine::IncStarted()
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    ++startedCount_;
}

void TExportEngine::IncCompleted()
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    ++completedCount_;
}

void TExportEngine::DecCompleted()
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    --completedCount_;
}

void TExportEngine::IncAborted()
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    ++abortedCount_;
}

void TExportEngine::SetExternalResult(int exitCode, const std::string& error)
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    exitCode_ = exitCode;
    externalError_ = error;
}

void TExportEngine::AddNote(const std::string& note)
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    notes_.push_back(note);
}

std::vector<std::string> TExportEngine::Notes() const
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    return notes_;
}

int TExportEngine::StartedCount() const
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    return startedCount_;
}

int TExportEngine::CompletedCount() const
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    return completedCount_;
}

int TExportEngine::AbortedCount() const
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    return abortedCount_;
}

int TExportEngine::ExitCode() const
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    return exitCode_;
}

std::string TExportEngine::ExternalError() const
{
    std::lock_guard<std::mutex> lock(counterMutex_);
    return externalError_;
}

int TExportEngine::ObjectCount() const { return project_ ? project_->ExportTables().Count() : 0; }

bool TExportEngine::Aborted() const
{
    std::lock_guard<std::mutex> lock(workListMutex_);
    return aborted_;
}

int TExportEngine::ThreadCount()
{
    std::lock_guard<std::mutex> lock(workListMutex_);
    return static_cast<int>(threads_.size());
}

void TExportEngine::PostProgress(int objectIndex, int state, int64_t value, std::optional<std::string> text) const
{
    if (!WindowHandle) return;
    TPostedMessage message;
    message.Msg = ExportProgressMessage();
    message.WParam = MakeProgressParam(objectIndex < 0 ? 0 : objectIndex, state);
    message.LParam = value;
    message.Text = std::move(text);
    WindowHandle->PostMessage(std::move(message));
}
