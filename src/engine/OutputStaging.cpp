#include "engine/OutputStaging.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::recursive_mutex& FileOpenMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

constexpr std::string_view kStagingPrefix = ".tarnwick-staging-";
// A staging folder whose switch finished, was undone or never began takes
// this name before it is emptied, so a kill while it is removed leaves
// nothing that a later export would undo.
constexpr std::string_view kEndedPrefix = ".tarnwick-ended-";

// Names whose work files some writer holds, guarded by FileOpenMutex: the
// name is taken although no file of that name exists yet.
std::set<std::string>& PendingNames()
{
    static std::set<std::string> names;
    return names;
}

void ReleasePendingName(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    PendingNames().erase(fileName);
}

// The lock files of the outputs lie beside them (TNamedMutex): no output
// takes one of their names.
void RefuseLockFileName(const std::string& fullName)
{
    if (IsNamedMutexFile(ExtractFileName(fullName)))
        throw EDataWriterError(Format("The name '%s' is kept for the lock files of exports.", {fullName}));
}

[[noreturn]] void ThrowFileError(const std::string& fileName, int code)
{
    throw EInOutError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(code));
}

bool StatOf(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return StatOf(path, st);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the folders above `path` inside a staging folder; errno on failure.
bool MakeParents(const std::string& path)
{
    return ForceDirectories(ExtractFilePath(path));
}

bool CreateEmptyFile(const std::string& path, mode_t mode = 0600)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The files below `folder` (not the folders), as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->symlink_status(error).type() != std::filesystem::file_type::directory)
            files.push_back(std::filesystem::relative(it->path(), folder, error).string());
    }
    return files;
}

// What the switch gave a name, as recorded in the staging folder's list of
// switched files before the name got it: one line a file, its device,
// inode, size and time of last change, then its name below the folder
// ("\" and line feeds escaped). The time tells a file written over in place
// after a kill from the one the switch left. The list is kept in files
// "switched/<n>" of up to kSwitchedFileBytes each, so that none grows with
// the number of files.
constexpr size_t kSwitchedFileBytes = 16384;

struct TSwitchedFile {
    unsigned long long Device = 0;
    unsigned long long Inode = 0;
    long long Size = 0;
    long long Seconds = 0;
    long long Nanoseconds = 0;
};

TSwitchedFile SwitchedFileOf(const struct stat& st)
{
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
}

bool operator==(const TSwitchedFile& a, const TSwitchedFile& b)
{
    return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size && a.Seconds == b.Seconds &&
           a.Nanoseconds == b.Nanoseconds;
}

// The line that records the file at `path` as the one `relative` gets; ""
// with errno when it cannot be looked at.
std::string SwitchedLine(const std::string& relative, const std::string& path)
{
    struct stat st {};
    if (!StatOf(path, st)) return {};
    const TSwitchedFile file = SwitchedFileOf(st);
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%llu %llu %lld %lld %lld ", file.Device, file.Inode, file.Size,
                  file.Seconds, file.Nanoseconds);
    std::string line = numbers;
    for (const char c : relative) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    line += '\n';
    return line;
}

// The staging folder's list of switched files, by name below the folder; a
// line a kill cut is not taken.
std::map<std::string, TSwitchedFile> ReadSwitchedFiles(const std::string& staging)
{
    std::map<std::string, TSwitchedFile> files;
    std::string text;
    for (const std::string& part : FilesBelow(staging + "switched")) {
        try {
            text += ReadFileBytes(staging + "switched/" + part);
        } catch (const EInOutError&) {
        }
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        TSwitchedFile file;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu %llu %lld %lld %lld %n", &file.Device, &file.Inode, &file.Size,
                        &file.Seconds, &file.Nanoseconds, &used) != 5 ||
            used <= 0)
            continue;
        std::string relative;
        for (size_t i = static_cast<size_t>(used); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                relative += line[++i] == 'n' ? '\n' : line[i];
                continue;
            }
            relative += line[i];
        }
        files[relative] = file;
    }
    return files;
}

// Gives an earlier file kept in a staging folder its name again, unless
// something took the name meanwhile (false, errno EEXIST).
bool PutBack(const std::string& kept, const std::string& name)
{
    if (::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (Exists(name)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(kept.c_str(), name.c_str()) == 0;
}

// Moves an earlier file that cannot have its name back to a free name
// beside it, "<name> (earlier)<ext>" or "<name> (earlier N)<ext>", cut to
// the file system's limit; that name, or "" with errno when none was free.
std::string KeepAside(const std::string& kept, const std::string& name)
{
    const std::string folder = ExtractFilePath(name);
    const std::string fileName = ExtractFileName(name);
    const std::string ext = ExtractFileExt(fileName);
    const std::string_view stem = std::string_view(fileName).substr(0, fileName.size() - ext.size());
    const size_t limit = FileNameLimit(folder);
    for (int n = 1; n <= 100; ++n) {
        const std::string tail = (n == 1 ? std::string(" (earlier)") : " (earlier " + std::to_string(n) + ")") + ext;
        if (tail.size() >= limit) break;
        const std::string aside = folder + std::string(Utf8LeftBytes(stem, limit - tail.size())) + tail;
        if (PutBack(kept, aside)) return aside;
        if (errno != EEXIST) return {};
    }
    errno = ENAMETOOLONG;
    return {};
}

// Puts back what an interrupted switch did, from its staging folder, by one
// rule for every name of the set:
// - a free name gets its earlier file back, and stays free when it had none;
// - a name that still holds what the switch gave it (the new file recorded
//   for it, unchanged) gets its earlier file back, or is freed when it had
//   none; a name that still holds its earlier file keeps it;
// - a name someone wrote, replaced or made after the kill stays as they left
//   it, and its earlier file, then the only copy, is kept beside it under a
//   free name (KeepAside).
// With `report`, `notes` names each name put back or freed (for the export
// that puts right what a kill left); names left as they are always. Nothing
// is undone when the switch had finished ("done", from earlier versions).
// False when an earlier file could be neither put back nor kept aside: the
// staging folder, which holds it, must then stay for a later try.
bool UndoSwitch(const std::string& staging, const std::string& base, bool report, std::vector<std::string>& notes)
{
    if (Exists(staging + "done")) return true;
    const std::map<std::string, TSwitchedFile> switched = ReadSwitchedFiles(staging);
    std::set<std::string> names;
    for (std::string& relative : FilesBelow(staging + "old")) names.insert(std::move(relative));
    for (std::string& relative : FilesBelow(staging + "none")) names.insert(std::move(relative));
    bool undone = true;
    for (const std::string& relative : names) {
        const std::string name = base + relative;
        const std::string kept = staging + "old/" + relative;
        struct stat at {};
        struct stat earlier {};
        const bool present = StatOf(name, at);
        const bool hasKept = StatOf(kept, earlier);
        if (present ? hasKept && SameFile(at, earlier) : !hasKept) continue;
        // A new file still in "new/" never had the name.
        const auto record = switched.find(relative);
        const bool holdsSwitched = present && record != switched.end() && SwitchedFileOf(at) == record->second &&
                                   !Exists(staging + "new/" + relative);
        if (!present || holdsSwitched) {
            if (!hasKept) {
                if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
                    undone = false;
                } else if (report) {
                    notes.push_back(FormatLocalizedString(
                        "sInterruptedExportFileRemoved",
                        "The file '%s' that an interrupted export had written was removed; there was none of that "
                        "name before.",
                        {name}));
                }
                continue;
            }
            if (holdsSwitched ? ::rename(kept.c_str(), name.c_str()) == 0 : PutBack(kept, name)) {
                if (report)
                    notes.push_back(FormatLocalizedString(
                        "sInterruptedExportFilePutBack",
                        "The file '%s' was put back as it was before an export into its folder was interrupted.",
                        {name}));
                continue;
            }
            // Taken meanwhile by someone: theirs from now on.
            if (holdsSwitched || errno != EEXIST) {
                undone = false;
                continue;
            }
        }
        std::string aside;
        if (hasKept) {
            aside = KeepAside(kept, name);
            if (aside.empty()) undone = false;
        }
        notes.push_back(aside.empty()
                            ? FormatLocalizedString("sInterruptedExportFileChanged",
                                                    "The file '%s' changed after an export into its folder was "
                                                    "interrupted; it is left as it is.",
                                                    {name})
                            : FormatLocalizedString("sInterruptedExportFileKeptAside",
                                                    "The file '%s' changed after an export into its folder was "
                                                    "interrupted; it is left as it is, and the earlier file of that "
                                                    "name is kept as '%s'.",
                                                    {name, aside}));
    }
    return undone;
}

// The staging folder's name once it is ended (both without the final "/").
std::string EndedFolderName(const std::string& staging)
{
    const std::string folder = ExcludeTrailingPathDelimiter(staging);
    const std::string name = ExtractFileName(folder);
    if (!name.starts_with(kStagingPrefix)) return folder;
    return ExtractFilePath(folder) + std::string(kEndedPrefix) + name.substr(kStagingPrefix.size());
}

// Takes the staging folder out of its name (so it is never undone) and
// removes it; `staging` ends with "/".
void RemoveStagingFolder(const std::string& staging)
{
    const std::string folder = ExcludeTrailingPathDelimiter(staging);
    const std::string ended = EndedFolderName(staging);
    if (ended != folder && ::rename(folder.c_str(), ended.c_str()) == 0)
        DeleteFolderTree(ended);
    else
        DeleteFolderTree(folder);
}

// Undoes and removes the staging folders in `base` that no process uses, and
// removes the ended ones and the lock files no process holds a kill left. With `hidden`, also gives the names of
// the hidden files there that may be work files (see IsWorkFileNameOf).
void RestoreInterruptedFolderSets(const std::string& base, std::vector<std::string>& notes,
                                  std::vector<std::string>* hidden = nullptr)
{
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> folders;
    std::vector<std::string> locks;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(kStagingPrefix) || name.starts_with(kEndedPrefix))
            folders.push_back(base + std::string(name) + "/");
        else if (IsNamedMutexFile(name))
            locks.emplace_back(name);
        else if (hidden && name.starts_with('.') && name.ends_with(".part"))
            hidden->emplace_back(name);
    }
    ::closedir(dir);
    // The lock files killed exports left beside their output.
    for (const std::string& lock : locks) RemoveUnusedNamedMutexFile(base, lock);
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (ExtractFileName(ExcludeTrailingPathDelimiter(folder)).starts_with(kEndedPrefix))
                DeleteFolderTree(folder);
            else if (UndoSwitch(folder, base, true, notes))
                RemoveStagingFolder(folder);
        }
        ::close(fd);
    }
}

}  // namespace

// ---- TOutputStaging ----

TOutputStaging::~TOutputStaging()
{
    for (TStagedFile& staged : staged_) {
        DiscardUnnamedFile(staged.File);
        if (!staged.Remove) ReleasePendingName(staged.FileName);
    }
    DropFolderSet(false);
}

void TOutputStaging::SetRun(TRunOutputFiles* files, int owner, std::string ownerName)
{
    runFiles_ = files;
    runOwner_ = owner;
    runOwnerName_ = std::move(ownerName);
}

void TOutputStaging::Release(const std::string& fileName, bool claimed)
{
    if (claimed && runFiles_) runFiles_->Release(fileName, runOwner_);
}

TOutputStaging::TWorkFile TOutputStaging::Stage(const std::string& fileName, bool replace, bool shared, bool canAppend)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    RefuseLockFileName(fullName);
    // Another writer is writing that name: as good as an existing file that
    // no one may replace.
    if (PendingNames().count(fullName))
        throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
    const bool inSet = !shared && !setBase_.empty();
    // What a killed export left in the folder is put right before the name
    // is looked at (a folder set did so when it began).
    if (!inSet) TidyFolder(ExtractFilePath(fullName));
    const bool exists = FileExists(fullName);
    // A file this run wrote already is added to, never replaced, by a writer
    // that can add to one (several objects into one workbook).
    const bool earlier = runFiles_ && runFiles_->WasWritten(fullName);
    const bool appends = !inSet && (!replace || earlier) && exists && canAppend;
    bool claimed = false;
    if (runFiles_) claimed = runFiles_->Claim(fullName, runOwner_, runOwnerName_, !appends);
    try {
        if (exists && !replace && !appends)
            throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
        if (inSet) return StageInFolderSet(fullName, exists, claimed);
        TStagedFile staged;
        staged.FileName = fullName;
        staged.Existed = exists;
        staged.Appends = appends;
        staged.Claimed = claimed;
        staged.Shared = shared;
        staged.File = CreateUnnamedFile(fullName);
        // A new shared file starts unspoiled and holding nothing.
        if (shared && std::none_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
            sharedSpoiled_ = sharedHeld_ = false;
        try {
            if (appends) CopyFileInto(fullName, staged.File.Fd);
        } catch (...) {
            DiscardUnnamedFile(staged.File);
            throw;
        }
        staged_.push_back(std::move(staged));
        PendingNames().insert(fullName);
    } catch (...) {
        Release(fullName, claimed);
        throw;
    }
    const TStagedFile& last = staged_.back();
    return {last.File.Path, last.Existed, last.Appends};
}

TOutputStaging::TWorkFile TOutputStaging::SharedOrStage(const std::string& fileName, bool replace, bool canAppend)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    for (const TStagedFile& f : staged_)
        if (f.Shared && f.FileName == fullName) return {f.File.Path, f.Existed, f.Appends};
    return Stage(fileName, replace, false, canAppend);
}

void TOutputStaging::BeginExport()
{
    dropped_.clear();
    tidied_.clear();
}

void TOutputStaging::TidyFolder(const std::string& folder)
{
    if (!tidied_.insert(folder).second) return;
    std::vector<std::string>& hidden = leftovers_[folder];
    hidden.clear();
    RestoreInterruptedFolderSets(folder, notes_, &hidden);
}

void TOutputStaging::RemoveLeftovers(const std::string& fullName)
{
    const auto it = leftovers_.find(ExtractFilePath(fullName));
    if (it == leftovers_.end()) return;
    const std::string name = ExtractFileName(fullName);
    std::erase_if(it->second, [&](const std::string& entry) {
        if (!IsWorkFileNameOf(entry, name)) return false;
        ::unlink((it->first + entry).c_str());
        return true;
    });
}

void TOutputStaging::BeginFolderSet(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    DropFolderSet(false);
    setBase_ = IncludeTrailingPathDelimiter(ExpandFileName(folder.empty() ? GetCurrentDir() : folder));
    RestoreInterruptedFolderSets(setBase_, notes_);
}

void TOutputStaging::MakeSetFolder(const std::string& forFile)
{
    if (!setFolder_.empty()) return;
    std::string name = setBase_ + std::string(kStagingPrefix) + "XXXXXX";
    if (!::mkdtemp(name.data())) ThrowFileError(forFile, errno);
    setFolder_ = name + "/";
    // Where flock is not offered, the folder goes unlocked: a later set
    // cannot lock it either, so it is never taken for a killed one.
    setLock_ = ::open(setFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (setLock_ >= 0) (void)::flock(setLock_, LOCK_EX);
}

TOutputStaging::TWorkFile TOutputStaging::StageInFolderSet(const std::string& fullName, bool existed, bool claimed)
{
    if (!fullName.starts_with(setBase_) || fullName.size() == setBase_.size())
        throw EDataWriterError(Format("The file '%s' is not in the folder '%s'.", {fullName, setBase_}));
    // The file's own folder must be there to receive it.
    if (!DirectoryExists(ExtractFilePath(fullName))) ThrowFileError(fullName, ENOENT);
    if (DirectoryExists(fullName)) ThrowFileError(fullName, EISDIR);
    MakeSetFolder(fullName);
    TSetFile file;
    file.FileName = fullName;
    file.Relative = fullName.substr(setBase_.size());
    file.Existed = existed;
    file.Claimed = claimed;
    const std::string path = setFolder_ + "new/" + file.Relative;
    // The file gets the mode of every other output file; the staging folder
    // keeps it private until it has its name.
    if (!MakeParents(path) || !CreateEmptyFile(path, 0666)) ThrowFileError(fullName, errno);
    setFiles_.push_back(std::move(file));
    PendingNames().insert(fullName);
    return {path, existed, false};
}

void TOutputStaging::StageRemoval(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    RefuseLockFileName(fullName);
    bool claimed = false;
    if (runFiles_) claimed = runFiles_->Claim(fullName, runOwner_, runOwnerName_, true);
    if (setBase_.empty()) {
        TStagedFile staged;
        staged.FileName = fullName;
        staged.Existed = true;
        staged.Claimed = claimed;
        staged.Remove = true;
        staged_.push_back(std::move(staged));
        return;
    }
    try {
        if (!fullName.starts_with(setBase_))
            throw EDataWriterError(Format("The file '%s' is not in the folder '%s'.", {fullName, setBase_}));
        MakeSetFolder(fullName);
    } catch (...) {
        Release(fullName, claimed);
        throw;
    }
    TSetFile file;
    file.FileName = fullName;
    file.Relative = fullName.substr(setBase_.size());
    file.Existed = true;
    file.Claimed = claimed;
    file.Remove = true;
    setFiles_.push_back(std::move(file));
}

void TOutputStaging::ClaimInPlace(const std::string& fullName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    RefuseLockFileName(fullName);
    TidyFolder(ExtractFilePath(fullName));
    if (runFiles_) runFiles_->Claim(fullName, runOwner_, runOwnerName_, false);
}

void TOutputStaging::MarkWrittenInPlace(const std::string& fullName)
{
    if (runFiles_) runFiles_->MarkWritten(fullName);
}

void TOutputStaging::SwitchIn(const TSetFile& file)
{
    const std::string& name = file.FileName;
    const std::string kept = setFolder_ + "old/" + file.Relative;
    const std::string none = setFolder_ + "none/" + file.Relative;
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) ThrowFileError(name, EISDIR);
        if (!MakeParents(kept)) ThrowFileError(name, errno);
        // A file system without hard links keeps the earlier file by moving it.
        if (::link(name.c_str(), kept.c_str()) != 0 && ::rename(name.c_str(), kept.c_str()) != 0)
            ThrowFileError(name, errno);
    } else if (errno != ENOENT || !MakeParents(none) || !CreateEmptyFile(none)) {
        ThrowFileError(name, errno);
    }
    if (file.Remove) {
        if (::unlink(name.c_str()) != 0 && errno != ENOENT) ThrowFileError(name, errno);
        return;
    }
    // What the name gets is recorded first: an undo after a kill touches
    // only a name that still holds it.
    const std::string staged = setFolder_ + "new/" + file.Relative;
    RecordSwitchedIn(file, staged);
    if (::rename(staged.c_str(), name.c_str()) != 0) ThrowFileError(name, errno);
}

void TOutputStaging::RecordSwitchedIn(const TSetFile& file, const std::string& staged)
{
    const std::string line = SwitchedLine(file.Relative, staged);
    if (line.empty()) ThrowFileError(file.FileName, errno);
    if (setRecord_ >= 0 && setRecordBytes_ + line.size() > kSwitchedFileBytes) {
        ::close(setRecord_);
        setRecord_ = -1;
    }
    if (setRecord_ < 0) {
        const std::string list = setFolder_ + "switched/" + std::to_string(setRecordFiles_++);
        setRecordBytes_ = 0;
        if (!MakeParents(list)) ThrowFileError(file.FileName, errno);
        setRecord_ = ::open(list.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (setRecord_ < 0) ThrowFileError(file.FileName, errno);
    }
    // One write: a kill leaves the line whole or not there.
    const ssize_t written = ::write(setRecord_, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) ThrowFileError(file.FileName, written < 0 ? errno : ENOSPC);
    setRecordBytes_ += line.size();
}

void TOutputStaging::CommitFolderSet()
{
    if (setBase_.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    try {
        for (const TSetFile& file : setFiles_) SwitchIn(file);
        // The switch stands once the staging folder has left its name: an
        // ended folder is never undone, only removed.
        if (!setFolder_.empty()) {
            const std::string ended = EndedFolderName(setFolder_);
            if (::rename(ExcludeTrailingPathDelimiter(setFolder_).c_str(), ended.c_str()) != 0)
                ThrowFileError(setFiles_.front().FileName, errno);
            setFolder_ = ended + "/";
        }
    } catch (...) {
        const bool undone = UndoSwitch(setFolder_, setBase_, false, notes_);
        for (const TSetFile& file : setFiles_) {
            Release(file.FileName, file.Claimed);
            if (!file.Remove) dropped_.push_back({file.FileName, file.Existed});
        }
        EndFolderSet(!undone);
        throw;
    }
    if (runFiles_)
        for (const TSetFile& file : setFiles_)
            if (!file.Remove) runFiles_->MarkWritten(file.FileName);
    EndFolderSet();
}

void TOutputStaging::DropFolderSet(bool report)
{
    if (setBase_.empty()) return;
    for (const TSetFile& file : setFiles_) {
        Release(file.FileName, file.Claimed);
        if (report && !file.Remove) dropped_.push_back({file.FileName, file.Existed});
    }
    EndFolderSet();
}

void TOutputStaging::EndFolderSet(bool keepStagingFolder)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    if (!setFolder_.empty() && !keepStagingFolder) RemoveStagingFolder(setFolder_);
    if (setRecord_ >= 0) ::close(setRecord_);
    setRecord_ = -1;
    setRecordBytes_ = 0;
    setRecordFiles_ = 0;
    if (setLock_ >= 0) ::close(setLock_);
    setLock_ = -1;
    for (const TSetFile& file : setFiles_)
        if (!file.Remove) PendingNames().erase(file.FileName);
    setFiles_.clear();
    setFolder_.clear();
    setBase_.clear();
}

bool TOutputStaging::CommitTogether(bool shared)
{
    if (!setBase_.empty()) return false;
    std::string folder;
    size_t count = 0;
    for (const TStagedFile& staged : staged_) {
        if (staged.Shared != shared) continue;
        const std::string at = ExtractFilePath(staged.FileName);
        if (count++ == 0)
            folder = at;
        else if (at != folder)
            return false;
    }
    if (count < 2) return false;

    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    // The files become a folder set in their folder: each work file is given
    // its name in the staging folder, then the set is switched in.
    setBase_ = folder;
    std::vector<TUnnamedFile> work;
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        TSetFile file;
        file.FileName = it->FileName;
        file.Relative = it->FileName.substr(folder.size());
        file.Existed = it->Existed;
        file.Claimed = it->Claimed;
        file.Remove = it->Remove;
        setFiles_.push_back(std::move(file));
        work.push_back(std::exchange(it->File, TUnnamedFile()));
        it = staged_.erase(it);
    }
    try {
        MakeSetFolder(setFiles_.front().FileName);
        for (size_t i = 0; i < setFiles_.size(); ++i) {
            if (setFiles_[i].Remove) continue;
            const std::string path = setFolder_ + "new/" + setFiles_[i].Relative;
            if (!MakeParents(path)) ThrowFileError(setFiles_[i].FileName, errno);
            try {
                LinkUnnamedFile(work[i], path);
            } catch (Exception& e) {
                // The staging folder is no name the user knows: the message
                // names the file, as a file committed alone does.
                std::string message = e.Message();
                if (const size_t at = message.find(path); at != std::string::npos)
                    message.replace(at, path.size(), setFiles_[i].FileName);
                e.SetMessage(message);
                throw;
            }
        }
    } catch (...) {
        for (TUnnamedFile& file : work) DiscardUnnamedFile(file);
        DropFolderSet(true);
        throw;
    }
    std::vector<std::string> names;
    for (const TSetFile& file : setFiles_)
        if (!file.Remove) names.push_back(file.FileName);
    CommitFolderSet();
    for (const std::string& name : names) RemoveLeftovers(name);
    return true;
}

void TOutputStaging::Commit(bool shared)
{
    if (!shared) CommitFolderSet();
    // Several files of one folder (a table and its memo, a document and its
    // schema) are switched in together, as a folder set.
    if (CommitTogether(shared)) return;
    // Every file is tried; the first failure is reported after the others
    // were named or dropped. The name is given up only once the file has it.
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    std::exception_ptr failure;
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        if (failure) {
            DiscardUnnamedFile(it->File);
            Release(it->FileName, it->Claimed);
            dropped_.push_back({it->FileName, it->Existed});
        } else {
            try {
                if (!it->Remove) {
                    LinkUnnamedFile(it->File, it->FileName);
                    if (runFiles_) runFiles_->MarkWritten(it->FileName);
                    RemoveLeftovers(it->FileName);
                } else if (!DeleteFile(it->FileName) && FileExists(it->FileName)) {
                    const std::string reason = SysErrorMessage(GetLastError());
                    throw EDataWriterError(FormatLocalizedString(
                        "sUnableDeleteFileFmt", "Unable to delete the file '%s'. %s", {it->FileName, reason}));
                }
            } catch (...) {
                failure = std::current_exception();
                Release(it->FileName, it->Claimed);
                dropped_.push_back({it->FileName, it->Existed});
            }
        }
        if (!it->Remove) PendingNames().erase(it->FileName);
        it = staged_.erase(it);
    }
    if (failure) std::rethrow_exception(failure);
}

void TOutputStaging::Drop(bool shared)
{
    if (!shared) DropFolderSet(true);
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        DiscardUnnamedFile(it->File);
        if (!it->Remove) {
            ReleasePendingName(it->FileName);
            dropped_.push_back({it->FileName, it->Existed});
        }
        Release(it->FileName, it->Claimed);
        it = staged_.erase(it);
    }
}

void TOutputStaging::DropPart()
{
    DropFolderSet(false);
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared) {
            ++it;
            continue;
        }
        DiscardUnnamedFile(it->File);
        if (!it->Remove) ReleasePendingName(it->FileName);
        Release(it->FileName, it->Claimed);
        it = staged_.erase(it);
    }
}

void TOutputStaging::SharedPartComplete()
{
    if (std::any_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
        sharedHeld_ = true;
}

void TOutputStaging::SpoilShared()
{
    // Only an export that wrote into a shared file spoils it.
    if (std::any_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
        sharedSpoiled_ = true;
}

void TOutputStaging::CommitShared(bool complete)
{
    const bool keep = complete && sharedHeld_ && !sharedSpoiled_;
    sharedSpoiled_ = sharedHeld_ = false;
    if (keep)
        Commit(true);
    else
        Drop(true);
}

// ---- Files of one run ----

bool TRunOutputFiles::Claim(const std::string& fileName, int owner, const std::string& ownerName, bool overwrites)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = claims_.find(fileName);
    if (it == claims_.end()) {
        claims_.emplace(fileName, Entry{owner, ownerName});
        return true;
    }
    if (it->second.Owner != owner && overwrites)
        throw EDataWriterError(Format("The file '%s' was written by '%s' earlier in this run and is not replaced.",
                                      {fileName, it->second.OwnerName}));
    return false;
}

void TRunOutputFiles::Release(const std::string& fileName, int owner)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = claims_.find(fileName);
    if (it != claims_.end() && it->second.Owner == owner) claims_.erase(it);
}

void TRunOutputFiles::MarkWritten(const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(lock_);
    written_.insert(fileName);
}

bool TRunOutputFiles::WasWritten(const std::string& fileName) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return written_.contains(fileName);
}

std::vector<std::string> TRunOutputFiles::WrittenFiles() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return {written_.begin(), written_.end()};
}
