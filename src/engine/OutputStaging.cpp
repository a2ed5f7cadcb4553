#include "engine/OutputStaging.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

std::recursive_mutex& FileOpenMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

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

// Finished work files a writer keeps open before it sets them aside: a
// share of the process's descriptor limit, so every worker fits in it.
size_t MaxOpenWorkFiles()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 16), 4, 64);
}

}  // namespace

// ---- TOutputStaging ----

TOutputStaging::~TOutputStaging()
{
    for (TStagedFile& staged : staged_) {
        DiscardUnnamedFile(staged.File);
        if (!staged.Remove) ReleasePendingName(staged.FileName);
    }
    DiscardUnnamedFile(spool_);
}

void TOutputStaging::SetRun(TRunOutputFiles* files, int owner, std::string ownerName)
{
    runFiles_ = files;
    runOwner_ = owner;
    runOwnerName_ = std::move(ownerName);
}

void TOutputStaging::Release(const TStagedFile& staged)
{
    if (staged.Claimed && runFiles_) runFiles_->Release(staged.FileName, runOwner_);
}

TOutputStaging::TWorkFile TOutputStaging::Stage(const std::string& fileName, bool replace, bool shared, bool canAppend)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    // Another writer is writing that name: as good as an existing file that
    // no one may replace.
    if (PendingNames().count(fullName))
        throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
    const bool exists = FileExists(fullName);
    // A file this run wrote already is added to, never replaced, by a writer
    // that can add to one (several objects into one workbook).
    const bool earlier = runFiles_ && runFiles_->WasWritten(fullName);
    const bool appends = (!replace || earlier) && exists && canAppend;
    bool claimed = false;
    if (runFiles_) claimed = runFiles_->Claim(fullName, runOwner_, runOwnerName_, !appends);
    try {
        if (exists && !replace && !appends)
            throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
        TStagedFile staged;
        staged.FileName = fullName;
        staged.Existed = exists;
        staged.Appends = appends;
        staged.Claimed = claimed;
        staged.Shared = shared;
        staged.File = CreateUnnamedFile(fullName);
        // A new shared file starts unspoiled.
        if (shared && std::none_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
            sharedSpoiled_ = false;
        try {
            if (appends) CopyFileInto(fullName, staged.File.Fd);
        } catch (...) {
            DiscardUnnamedFile(staged.File);
            throw;
        }
        staged_.push_back(std::move(staged));
        PendingNames().insert(fullName);
    } catch (...) {
        if (claimed) runFiles_->Release(fullName, runOwner_);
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

void TOutputStaging::StageRemoval(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    TStagedFile staged;
    staged.FileName = fullName;
    staged.Existed = true;
    staged.Remove = true;
    if (runFiles_) staged.Claimed = runFiles_->Claim(fullName, runOwner_, runOwnerName_, true);
    staged_.push_back(std::move(staged));
}

void TOutputStaging::FileWritten(const std::string& workPath)
{
    const size_t keep = MaxOpenWorkFiles();
    for (size_t i = staged_.size(); i-- > 0;) {
        if (staged_[i].File.Path != workPath) continue;
        staged_[i].Written = true;
        // Only the last few written files stay open.
        if (i >= keep) {
            TStagedFile& older = staged_[i - keep];
            if (older.Written && older.File.Fd >= 0) SetAside(older);
        }
        return;
    }
}

void TOutputStaging::ClaimInPlace(const std::string& fullName)
{
    if (runFiles_) runFiles_->Claim(fullName, runOwner_, runOwnerName_, false);
}

void TOutputStaging::MarkWrittenInPlace(const std::string& fullName)
{
    if (runFiles_) runFiles_->MarkWritten(fullName);
}

void TOutputStaging::Commit(bool shared)
{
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
            Release(*it);
            dropped_.push_back({it->FileName, it->Existed});
        } else {
            try {
                if (!it->Remove) {
                    if (it->SpoolOffset >= 0) TakeBack(*it);
                    LinkUnnamedFile(it->File, it->FileName);
                    if (runFiles_) runFiles_->MarkWritten(it->FileName);
                } else if (!DeleteFile(it->FileName) && FileExists(it->FileName)) {
                    const std::string reason = SysErrorMessage(GetLastError());
                    throw EDataWriterError(FormatLocalizedString(
                        "sUnableDeleteFileFmt", "Unable to delete the file '%s'. %s", {it->FileName, reason}));
                }
            } catch (...) {
                failure = std::current_exception();
                Release(*it);
                dropped_.push_back({it->FileName, it->Existed});
            }
        }
        if (!it->Remove) PendingNames().erase(it->FileName);
        it = staged_.erase(it);
    }
    ReleaseSpoolWhenUnused();
    if (failure) std::rethrow_exception(failure);
}

void TOutputStaging::Drop(bool shared)
{
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        DiscardUnnamedFile(it->File);
        if (!it->Remove) ReleasePendingName(it->FileName);
        Release(*it);
        if (!it->Remove) dropped_.push_back({it->FileName, it->Existed});
        it = staged_.erase(it);
    }
    ReleaseSpoolWhenUnused();
}

void TOutputStaging::DropPart()
{
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared) {
            ++it;
            continue;
        }
        DiscardUnnamedFile(it->File);
        if (!it->Remove) ReleasePendingName(it->FileName);
        Release(*it);
        it = staged_.erase(it);
    }
    ReleaseSpoolWhenUnused();
}

void TOutputStaging::SpoilShared()
{
    // Only an export that wrote into a shared file spoils it.
    if (std::any_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.Shared; }))
        sharedSpoiled_ = true;
}

void TOutputStaging::CommitShared(bool complete)
{
    const bool spoiled = sharedSpoiled_;
    sharedSpoiled_ = false;
    if (complete && !spoiled)
        Commit(true);
    else
        Drop(true);
}

void TOutputStaging::SetAside(TStagedFile& staged)
{
    struct stat st {};
    if (::fstat(staged.File.Fd, &st) != 0)
        throw EInOutError("Unable to read from \"" + staged.FileName + "\". " + SysErrorMessage(errno));
    // The spool has no name either, so nothing is left however the process ends.
    if (spool_.Fd < 0) {
        spool_ = CreateUnnamedFile(staged.FileName);
        spoolEnd_ = 0;
    }
    const auto length = static_cast<uint64_t>(st.st_size);
    CopyFileRange(staged.File.Fd, 0, spool_.Fd, spoolEnd_, length, staged.FileName);
    staged.SpoolOffset = static_cast<int64_t>(spoolEnd_);
    staged.SpoolLength = length;
    staged.Mode = st.st_mode & 07777;
    spoolEnd_ += length;
    DiscardUnnamedFile(staged.File);
}

void TOutputStaging::TakeBack(TStagedFile& staged)
{
    staged.File = CreateUnnamedFile(staged.FileName);
    CopyFileRange(spool_.Fd, static_cast<uint64_t>(staged.SpoolOffset), staged.File.Fd, 0, staged.SpoolLength,
                  staged.FileName);
    (void)::fchmod(staged.File.Fd, staged.Mode);
    // The spool gives the space back as its files leave it.
    (void)::fallocate(spool_.Fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, staged.SpoolOffset,
                      static_cast<off_t>(staged.SpoolLength));
    staged.SpoolOffset = -1;
}

void TOutputStaging::ReleaseSpoolWhenUnused()
{
    if (spool_.Fd < 0) return;
    if (std::any_of(staged_.begin(), staged_.end(), [](const TStagedFile& f) { return f.SpoolOffset >= 0; })) return;
    DiscardUnnamedFile(spool_);
    spoolEnd_ = 0;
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
