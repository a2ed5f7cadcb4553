#include "engine/OutputStaging.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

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

[[noreturn]] void ThrowFileError(const std::string& fileName, int code)
{
    throw EInOutError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(code));
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes the folders above `path` inside a staging folder; errno on failure.
bool MakeParents(const std::string& path)
{
    return ForceDirectories(ExtractFilePath(path));
}

bool CreateEmptyFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

// Puts back what a switch of a folder set did, from its staging folder: an
// earlier file kept in "old/" goes back under its name once its new file
// left "new/" (or once the name is gone: it was moved, not linked), a name
// marked in "none/" whose new file left "new/" is removed. Nothing when the
// switch had finished ("done"). False when something could not be put back
// (the staging folder must then stay for a later try).
bool UndoSwitch(const std::string& staging, const std::string& base)
{
    if (Exists(staging + "done")) return true;
    bool undone = true;
    for (const std::string& relative : FilesBelow(staging + "old")) {
        if (Exists(staging + "new/" + relative) && Exists(base + relative)) continue;
        if (::rename((staging + "old/" + relative).c_str(), (base + relative).c_str()) != 0) undone = false;
    }
    for (const std::string& relative : FilesBelow(staging + "none")) {
        if (Exists(staging + "new/" + relative)) continue;
        if (::unlink((base + relative).c_str()) != 0 && errno != ENOENT) undone = false;
    }
    return undone;
}

// Undoes and removes the staging folders in `base` that no process uses.
void RestoreInterruptedFolderSets(const std::string& base)
{
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> stagings;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(kStagingPrefix)) stagings.push_back(base + std::string(name) + "/");
    }
    ::closedir(dir);
    for (const std::string& staging : stagings) {
        const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && UndoSwitch(staging, base)) DeleteFolderTree(staging);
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
    // Another writer is writing that name: as good as an existing file that
    // no one may replace.
    if (PendingNames().count(fullName))
        throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
    const bool inSet = !shared && !setBase_.empty();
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

void TOutputStaging::BeginFolderSet(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    DropFolderSet(false);
    setBase_ = IncludeTrailingPathDelimiter(ExpandFileName(folder.empty() ? GetCurrentDir() : folder));
    RestoreInterruptedFolderSets(setBase_);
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
    if (!MakeParents(path) || !CreateEmptyFile(path)) ThrowFileError(fullName, errno);
    setFiles_.push_back(std::move(file));
    PendingNames().insert(fullName);
    return {path, existed, false};
}

void TOutputStaging::StageRemoval(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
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
    } else if (::rename((setFolder_ + "new/" + file.Relative).c_str(), name.c_str()) != 0) {
        ThrowFileError(name, errno);
    }
}

void TOutputStaging::CommitFolderSet()
{
    if (setBase_.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    try {
        for (const TSetFile& file : setFiles_) SwitchIn(file);
        // From here on a staging folder left behind is no longer undone.
        if (!setFolder_.empty() && !CreateEmptyFile(setFolder_ + "done"))
            ThrowFileError(setFolder_ + "done", errno);
    } catch (...) {
        const bool undone = UndoSwitch(setFolder_, setBase_);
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
    if (!setFolder_.empty() && !keepStagingFolder) DeleteFolderTree(setFolder_);
    if (setLock_ >= 0) ::close(setLock_);
    setLock_ = -1;
    for (const TSetFile& file : setFiles_)
        if (!file.Remove) PendingNames().erase(file.FileName);
    setFiles_.clear();
    setFolder_.clear();
    setBase_.clear();
}

void TOutputStaging::Commit(bool shared)
{
    if (!shared) CommitFolderSet();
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
    if (std::find(written_.begin(), written_.end(), fileName) == written_.end()) written_.push_back(fileName);
}

bool TRunOutputFiles::WasWritten(const std::string& fileName) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return std::find(written_.begin(), written_.end(), fileName) != written_.end();
}

std::vector<std::string> TRunOutputFiles::WrittenFiles() const
{
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> lock(lock_);
        files = written_;
    }
    // Workers finish in any order; the list reads the same every time.
    std::sort(files.begin(), files.end());
    return files;
}
