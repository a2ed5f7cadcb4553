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
#include <functional>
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
// name is taken although no file of that name exists yet. The files of
// folder sets are not here (TOutputStaging::StagedInOpenSet).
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

// A name an export writes, replaces or removes leads to a file or to none:
// one that is, or leads to, a device, a FIFO or a socket is refused, as is
// a link the system would not follow (FollowFileName). The names an export
// is given were followed already; a name it makes from one (a part, a side
// file, a BLOB file) that is a link to a file is itself replaced by the
// rename that names the new file.
void RefuseNonFile(const std::string& fullName)
{
    (void)FollowFileName(fullName);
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

// A name below a set's folder as a line of its lists: "\" and line feeds
// escaped.
void AppendEscapedName(std::string& line, const std::string& relative)
{
    for (const char c : relative) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    line += '\n';
}

std::string UnescapedName(std::string_view text)
{
    std::string relative;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            relative += text[++i] == 'n' ? '\n' : text[i];
            continue;
        }
        relative += text[i];
    }
    return relative;
}

// Calls `each` with every whole line of the file, read a part at a time;
// false when the file cannot be read.
bool ForEachLine(const std::string& fileName, const std::function<void(std::string_view)>& each)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = errno;
            ::close(fd);
            errno = code;
            return n == 0;
        }
        buffer.append(chunk, static_cast<size_t>(n));
        size_t at = 0;
        for (size_t end; (end = buffer.find('\n', at)) != std::string::npos; at = end + 1)
            each(std::string_view(buffer).substr(at, end - at));
        buffer.erase(0, at);
    }
}

// The line that records the file at `path` as the one `relative` gets;
// "" with errno when it cannot be looked at.
std::string SwitchedLine(const std::string& relative, const std::string& path)
{
    struct stat st {};
    if (!StatOf(path, st)) return {};
    const TSwitchedFile file = SwitchedFileOf(st);
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "%llu %llu %lld %lld %lld ", file.Device, file.Inode, file.Size,
                  file.Seconds, file.Nanoseconds);
    std::string line = numbers;
    AppendEscapedName(line, relative);
    return line;
}

// The staging folder's list of switched files, by name below the folder; a
// line a kill cut is not taken.
std::map<std::string, TSwitchedFile> ReadSwitchedFiles(const std::string& staging)
{
    std::map<std::string, TSwitchedFile> files;
    for (const std::string& part : FilesBelow(staging + "switched")) {
        (void)ForEachLine(staging + "switched/" + part, [&](std::string_view line) {
            const std::string text(line);
            TSwitchedFile file;
            int used = 0;
            if (std::sscanf(text.c_str(), "%llu %llu %lld %lld %lld %n", &file.Device, &file.Inode, &file.Size,
                            &file.Seconds, &file.Nanoseconds, &used) != 5 ||
                used <= 0)
                return;
            files[UnescapedName(line.substr(static_cast<size_t>(used)))] = file;
        });
    }
    return files;
}

// The staging folder's list of the set's files (its journal), in files
// "staged/<n>" of up to kSwitchedFileBytes each: a line a file, three flags
// ("E" the name had a file, "C" the export claimed it for its run, "R" the
// set removes it, "-" for each that does not hold), a blank and the name
// below the set's folder. Written as the files are staged, before any is
// switched in, so that it names also those a kill kept from the switch.
constexpr std::string_view kJournal = "staged";

// Calls `each` with every line of the journal of the staging folder, in
// the order written; false when a part cannot be read.
bool ForEachJournalLine(const std::string& staging, const std::function<void(std::string_view)>& each)
{
    const std::string folder = staging + std::string(kJournal) + "/";
    for (int part = 0;; ++part) {
        const std::string file = folder + std::to_string(part);
        if (!Exists(file)) return true;
        if (!ForEachLine(file, each)) return false;
    }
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

// Where an earlier file that cannot have its name back is kept:
// "<name> (earlier)<ext>", or "<name> (earlier N)<ext>" for N from 2, cut to
// the file system's limit; "" when the limit leaves no room.
std::string AsideName(const std::string& name, int n)
{
    const std::string folder = ExtractFilePath(name);
    const std::string fileName = ExtractFileName(name);
    const std::string ext = ExtractFileExt(fileName);
    const std::string_view stem = std::string_view(fileName).substr(0, fileName.size() - ext.size());
    const size_t limit = FileNameLimit(folder);
    const std::string tail = (n == 1 ? std::string(" (earlier)") : " (earlier " + std::to_string(n) + ")") + ext;
    if (tail.size() >= limit) return {};
    return folder + std::string(Utf8LeftBytes(stem, limit - tail.size())) + tail;
}

// An earlier file to keep beside a name: moved from its link in the staging
// folder, or copied where the name itself still holds it (a copy, as a
// program that writes the name in place would write both).
struct TKeptAside {
    std::string Kept;
    std::string Name;
    bool Copy = false;
    std::string Aside;  // where it went; Kept is emptied once it is there
};

bool CopyAside(const std::string& kept, const std::string& aside)
{
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    try {
        CopyFileInto(kept, fd);
    } catch (const EInOutError&) {
        ::close(fd);
        ::unlink(aside.c_str());
        errno = EIO;
        return false;
    }
    return ::close(fd) == 0;
}

// Keeps the earlier files of names that belong together (a table and its
// memo file) beside them under matching free names, one N for all: the
// table kept aside finds its memo under the name it looks for. False when
// one could not be kept.
bool KeepAside(std::vector<TKeptAside>& files)
{
    for (int n = 1; n <= 100; ++n) {
        bool free = true;
        for (TKeptAside& file : files) {
            if (file.Kept.empty()) continue;
            file.Aside = AsideName(file.Name, n);
            if (file.Aside.empty()) {
                errno = ENAMETOOLONG;
                return false;
            }
            free = free && !Exists(file.Aside);
        }
        if (!free) continue;
        bool left = false;
        for (TKeptAside& file : files) {
            if (file.Kept.empty()) continue;
            if (file.Copy ? CopyAside(file.Kept, file.Aside) : PutBack(file.Kept, file.Aside)) {
                file.Kept.clear();
                continue;
            }
            // Taken meanwhile: the next free N for what is left.
            if (errno != EEXIST) return false;
            file.Aside.clear();
            left = true;
        }
        if (!left) return true;
    }
    errno = ENAMETOOLONG;
    return false;
}

// Names put back or freed beyond this many are counted in the export's
// notes and listed in its log only.
constexpr size_t kNamesListedInNotes = 10;

// Puts back what an interrupted switch did, from its staging folder, by one
// rule for every set:
// - a free name gets its earlier file back, and stays free when it had none;
// - a name that still holds what the switch gave it (the new file recorded
//   for it, unchanged) gets its earlier file back, or is freed when it had
//   none; a name that still holds its earlier file keeps it;
// - a name someone wrote, replaced or made after the kill stays as they left
//   it, and its earlier file, then the only copy, is kept beside it under a
//   free name (KeepAside); so do the names of the set that belong with it
//   (the same name but for the extension: a table and its memo file, a
//   document and its schema), whose earlier files are kept beside it under
//   the matching names.
// With `report`, `notes` names each name put back or freed (for the export
// that puts right what a kill left), or, for more than kNamesListedInNotes,
// says how many and `log` names them; names left as they are always.
// Nothing is undone when the switch had finished ("done", from earlier
// versions). False when an earlier file could be neither put back nor kept
// aside: the staging folder, which holds it, must then stay for a later try.
bool UndoSwitch(const std::string& staging, const std::string& base, bool report, std::vector<std::string>& notes,
                std::vector<std::string>* log = nullptr)
{
    if (Exists(staging + "done")) return true;
    const std::map<std::string, TSwitchedFile> switched = ReadSwitchedFiles(staging);
    std::set<std::string> names;
    for (std::string& relative : FilesBelow(staging + "old")) names.insert(std::move(relative));
    for (std::string& relative : FilesBelow(staging + "none")) names.insert(std::move(relative));
    struct TName {
        std::string Relative;
        bool Present = false;
        bool HasKept = false;
        bool HoldsKept = false;
        bool HoldsSwitched = false;
        bool Reached = true;  // the switch came to it; else the name holds its earlier file
    };
    // The names that belong together: one folder, one name but for the
    // extension. A group with a name someone changed is left as it is.
    const auto group = [](const std::string& relative) { return ChangeFileExt(relative, ""); };
    std::vector<TName> undo;
    std::map<std::string, std::vector<std::string>> changedGroups;  // the group, its changed names
    for (const std::string& relative : names) {
        TName n;
        n.Relative = relative;
        const std::string name = base + relative;
        struct stat at {};
        struct stat earlier {};
        n.Present = StatOf(name, at);
        n.HasKept = StatOf(staging + "old/" + relative, earlier);
        n.HoldsKept = n.Present && n.HasKept && SameFile(at, earlier);
        // A new file still in "new/" never had the name.
        const auto record = switched.find(relative);
        n.HoldsSwitched = n.Present && record != switched.end() && SwitchedFileOf(at) == record->second &&
                          !Exists(staging + "new/" + relative);
        if (n.Present && !n.HoldsKept && !n.HoldsSwitched) changedGroups[group(relative)].push_back(name);
        undo.push_back(std::move(n));
    }
    // The names of the set a kill kept from the switch, beside a name that
    // changed: their earlier files are where they are.
    if (!changedGroups.empty()) {
        (void)ForEachJournalLine(staging, [&](std::string_view line) {
            if (line.size() < 4) return;
            std::string relative = UnescapedName(line.substr(4));
            if (names.contains(relative) || !changedGroups.contains(group(relative))) return;
            TName n;
            n.Present = Exists(base + relative);
            n.Reached = false;
            n.Relative = std::move(relative);
            names.insert(n.Relative);
            undo.push_back(std::move(n));
        });
    }
    bool undone = true;
    std::vector<std::string> routine;
    size_t putBack = 0;
    size_t removed = 0;
    std::map<std::string, std::vector<TKeptAside>> asideByGroup;
    std::vector<std::pair<std::string, std::string>> leftWith;  // a name left beside a changed one
    for (const TName& n : undo) {
        const std::string name = base + n.Relative;
        const std::string kept = staging + "old/" + n.Relative;
        const auto changed = changedGroups.find(group(n.Relative));
        if (changed != changedGroups.end()) {
            // Left as it is; its earlier file goes beside it.
            if (n.HasKept) asideByGroup[changed->first].push_back({kept, name, n.HoldsKept, {}});
            if (!n.Reached && n.Present) asideByGroup[changed->first].push_back({name, name, true, {}});
            const std::vector<std::string>& changedNames = changed->second;
            if (std::find(changedNames.begin(), changedNames.end(), name) == changedNames.end() &&
                (n.HasKept || n.Present))
                leftWith.emplace_back(name, changedNames.front());
            continue;
        }
        if (!n.Reached || (n.Present ? n.HoldsKept : !n.HasKept)) continue;
        if (!n.HasKept) {
            if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
                undone = false;
            } else if (report) {
                ++removed;
                routine.push_back(FormatLocalizedString(
                    "sInterruptedExportFileRemoved",
                    "The file '%s' that an interrupted export had written was removed; there was none of that "
                    "name before.",
                    {name}));
            }
            continue;
        }
        if (n.HoldsSwitched ? ::rename(kept.c_str(), name.c_str()) == 0 : PutBack(kept, name)) {
            if (report) {
                ++putBack;
                routine.push_back(FormatLocalizedString(
                    "sInterruptedExportFilePutBack",
                    "The file '%s' was put back as it was before an export into its folder was interrupted.",
                    {name}));
            }
            continue;
        }
        // Taken meanwhile by someone: theirs from now on, its earlier file
        // kept beside it.
        if (n.HoldsSwitched || errno != EEXIST) {
            undone = false;
            continue;
        }
        changedGroups[group(n.Relative)].push_back(name);
        asideByGroup[group(n.Relative)].push_back({kept, name, false, {}});
    }
    // Each name someone changed, and each name left beside one.
    std::map<std::string, std::string> asideOf;
    for (auto& [groupName, files] : asideByGroup) {
        if (!KeepAside(files)) undone = false;
        for (const TKeptAside& file : files)
            if (file.Kept.empty()) asideOf[file.Name] = file.Aside;
    }
    for (const auto& [groupName, changedNames] : changedGroups) {
        for (const std::string& name : changedNames) {
            const auto aside = asideOf.find(name);
            notes.push_back(aside == asideOf.end()
                                ? FormatLocalizedString("sInterruptedExportFileChanged",
                                                        "The file '%s' changed after an export into its folder was "
                                                        "interrupted; it is left as it is.",
                                                        {name})
                                : FormatLocalizedString("sInterruptedExportFileKeptAside",
                                                        "The file '%s' changed after an export into its folder was "
                                                        "interrupted; it is left as it is, and the earlier file of "
                                                        "that name is kept as '%s'.",
                                                        {name, aside->second}));
        }
    }
    for (const auto& [name, with] : leftWith) {
        const auto aside = asideOf.find(name);
        notes.push_back(aside == asideOf.end()
                            ? FormatLocalizedString("sInterruptedExportFileLeftWith",
                                                    "The file '%s' is left as it is beside '%s', which changed after "
                                                    "an export into its folder was interrupted.",
                                                    {name, with})
                            : FormatLocalizedString("sInterruptedExportFileKeptWith",
                                                    "The file '%s' is left as it is beside '%s', which changed after "
                                                    "an export into its folder was interrupted, and its earlier file "
                                                    "is kept as '%s'.",
                                                    {name, with, aside->second}));
    }
    if (routine.size() <= kNamesListedInNotes || !log) {
        notes.insert(notes.end(), routine.begin(), routine.end());
        return undone;
    }
    if (putBack > 0)
        notes.push_back(FormatLocalizedString("sInterruptedExportFilesPutBack",
                                              "%d files in '%s' were put back as they were before an export into "
                                              "that folder was interrupted; the full list is in the log.",
                                              {static_cast<int64_t>(putBack), base}));
    if (removed > 0)
        notes.push_back(FormatLocalizedString("sInterruptedExportFilesRemoved",
                                              "%d files in '%s' that an interrupted export had written were removed, "
                                              "there being none of those names before; the full list is in the log.",
                                              {static_cast<int64_t>(removed), base}));
    log->insert(log->end(), routine.begin(), routine.end());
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
                                  std::vector<std::string>& log, std::vector<std::string>* hidden = nullptr)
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
            else if (UndoSwitch(folder, base, true, notes, &log))
                RemoveStagingFolder(folder);
        }
        ::close(fd);
    }
}

}  // namespace

// ---- TOutputStaging ----

std::set<const TOutputStaging*>& TOutputStaging::OpenSets()
{
    static std::set<const TOutputStaging*> sets;
    return sets;
}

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
    RefuseNonFile(fullName);
    // Another writer is writing that name: as good as an existing file that
    // no one may replace.
    if (PendingNames().count(fullName) || StagedInOpenSet(fullName))
        throw EDataWriterError(FormatLocalizedString("sFileAlreadyExists", "File '%s' already exists!", {fileName}));
    const bool inSet = !shared && !setBase_.empty();
    // What a killed export left in the folder is put right before the name
    // is looked at (a folder set did so when it began).
    if (!inSet) TidyFolder(ExtractFilePath(fullName));
    // The file found here is the one a writer that adds to it copies.
    const std::optional<TFileId> found = FollowedFileId(fullName);
    const bool exists = found.has_value();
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
            if (appends) CopyFileInto(fullName, staged.File.Fd, &*found);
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
    if (!runFiles_) ownFolders_.LookAgain();
}

void TOutputStaging::TidyFolder(const std::string& folder)
{
    Folders().Tidy(folder, [&] {
        std::vector<std::string> hidden;
        RestoreInterruptedFolderSets(folder, notes_, log_, &hidden);
        return hidden;
    });
}

void TOutputStaging::RemoveLeftovers(const std::string& fullName)
{
    const std::string folder = ExtractFilePath(fullName);
    for (const std::string& entry : Folders().TakeLeftoversOf(fullName)) ::unlink((folder + entry).c_str());
}

void TOutputStaging::BeginFolderSet(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    DropFolderSet(false);
    setBase_ = IncludeTrailingPathDelimiter(ExpandFileName(folder.empty() ? GetCurrentDir() : folder));
    TidyFolder(setBase_);
}

void TOutputStaging::MakeSetFolder(const std::string& forFile)
{
    if (!setFolder_.empty()) return;
    // Another account's link on the way to the set's folder is refused
    // before anything is made there.
    const int base = OpenFollowedFolder(setBase_);
    if (base < 0) ThrowFileError(forFile, errno);
    ::close(base);
    std::string name = setBase_ + std::string(kStagingPrefix) + "XXXXXX";
    if (!::mkdtemp(name.data())) ThrowFileError(forFile, errno);
    setFolder_ = name + "/";
    setFirstFile_ = forFile;
    OpenSets().insert(this);
    // Where flock is not offered, the folder goes unlocked: a later set
    // cannot lock it either, so it is never taken for a killed one.
    setLock_ = ::open(setFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (setLock_ >= 0) (void)::flock(setLock_, LOCK_EX);
    if (::mkdir((setFolder_ + std::string(kJournal)).c_str(), 0700) != 0) ThrowFileError(forFile, errno);
}

void TOutputStaging::AddToSet(const TSetFile& file)
{
    setJournalBuffer_ += file.Existed ? 'E' : '-';
    setJournalBuffer_ += file.Claimed ? 'C' : '-';
    setJournalBuffer_ += file.Remove ? 'R' : '-';
    setJournalBuffer_ += ' ';
    AppendEscapedName(setJournalBuffer_, file.Relative);
    ++setFileCount_;
    if (setJournalBuffer_.size() >= kSwitchedFileBytes) FlushJournal();
}

void TOutputStaging::FlushJournal()
{
    std::string_view rest = setJournalBuffer_;
    while (!rest.empty()) {
        // Whole lines that fit the current part, or the next part.
        size_t take = 0;
        for (size_t end; (end = rest.find('\n', take)) != std::string_view::npos && setJournalBytes_ + end + 1 <=
                                                                                      kSwitchedFileBytes;)
            take = end + 1;
        if (take == 0 && setJournalBytes_ == 0) take = rest.find('\n') + 1;
        if (take == 0 || setJournal_ < 0) {
            if (setJournal_ >= 0) ::close(setJournal_);
            const std::string part = setFolder_ + std::string(kJournal) + "/" + std::to_string(setJournalFiles_++);
            setJournal_ = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (setJournal_ < 0) ThrowFileError(setFirstFile_, errno);
            setJournalBytes_ = 0;
            continue;
        }
        for (size_t at = 0; at < take;) {
            const ssize_t n = ::write(setJournal_, rest.data() + at, take - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ThrowFileError(setFirstFile_, n < 0 ? errno : ENOSPC);
            at += static_cast<size_t>(n);
        }
        setJournalBytes_ += take;
        rest.remove_prefix(take);
    }
    setJournalBuffer_.clear();
}

void TOutputStaging::ForEachSetFile(const std::function<void(const TSetFile&)>& each)
{
    if (setFileCount_ == 0) return;
    FlushJournal();
    TSetFile file;
    if (!ForEachJournalLine(setFolder_, [&](std::string_view line) {
            if (line.size() < 4) return;
            file.Existed = line[0] == 'E';
            file.Claimed = line[1] == 'C';
            file.Remove = line[2] == 'R';
            file.Relative = UnescapedName(line.substr(4));
            each(file);
        }))
        ThrowFileError(setFirstFile_, errno);
}

bool TOutputStaging::StagedInOpenSet(const std::string& fullName)
{
    for (const TOutputStaging* set : OpenSets())
        if (fullName.starts_with(set->setBase_) && fullName.size() > set->setBase_.size() &&
            Exists(set->setFolder_ + "new/" + fullName.substr(set->setBase_.size())))
            return true;
    return false;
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
    file.Relative = fullName.substr(setBase_.size());
    file.Existed = existed;
    file.Claimed = claimed;
    const std::string path = setFolder_ + "new/" + file.Relative;
    // The file gets the mode of every other output file; the staging folder
    // keeps it private until it has its name.
    if (!MakeParents(path) || !CreateEmptyFile(path, 0666)) ThrowFileError(fullName, errno);
    AddToSet(file);
    return {path, existed, false};
}

void TOutputStaging::StageRemoval(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    const std::string fullName = ExpandFileName(fileName);
    RefuseLockFileName(fullName);
    RefuseNonFile(fullName);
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
    file.Relative = fullName.substr(setBase_.size());
    file.Existed = true;
    file.Claimed = claimed;
    file.Remove = true;
    AddToSet(file);
}

std::optional<TFileId> TOutputStaging::ClaimInPlace(const std::string& fullName)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    RefuseLockFileName(fullName);
    RefuseNonFile(fullName);
    TidyFolder(ExtractFilePath(fullName));
    if (runFiles_) runFiles_->Claim(fullName, runOwner_, runOwnerName_, false);
    return FollowedFileId(fullName);
}

void TOutputStaging::MarkWrittenInPlace(const std::string& fullName)
{
    if (runFiles_) runFiles_->MarkWritten(fullName);
}

void TOutputStaging::SwitchIn(const TSetFile& file, int folder)
{
    const std::string name = SetFileName(file);
    const std::string entry = ExtractFileName(name);
    const std::string kept = setFolder_ + "old/" + file.Relative;
    const std::string none = setFolder_ + "none/" + file.Relative;
    struct stat st {};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) ThrowFileError(name, EISDIR);
        if (!MakeParents(kept)) ThrowFileError(name, errno);
        // A file system without hard links keeps the earlier file by moving it.
        if (::linkat(folder, entry.c_str(), AT_FDCWD, kept.c_str(), 0) != 0 &&
            ::renameat(folder, entry.c_str(), AT_FDCWD, kept.c_str()) != 0)
            ThrowFileError(name, errno);
    } else if (errno != ENOENT || !MakeParents(none) || !CreateEmptyFile(none)) {
        ThrowFileError(name, errno);
    }
    if (file.Remove) {
        if (::unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT) ThrowFileError(name, errno);
        return;
    }
    // What the name gets is recorded first: an undo after a kill touches
    // only a name that still holds it.
    const std::string staged = setFolder_ + "new/" + file.Relative;
    RecordSwitchedIn(file, staged);
    if (::renameat(AT_FDCWD, staged.c_str(), folder, entry.c_str()) != 0) ThrowFileError(name, errno);
}

void TOutputStaging::RecordSwitchedIn(const TSetFile& file, const std::string& staged)
{
    const std::string line = SwitchedLine(file.Relative, staged);
    if (line.empty()) ThrowFileError(SetFileName(file), errno);
    if (setRecord_ >= 0 && setRecordBytes_ + line.size() > kSwitchedFileBytes) {
        ::close(setRecord_);
        setRecord_ = -1;
    }
    if (setRecord_ < 0) {
        const std::string list = setFolder_ + "switched/" + std::to_string(setRecordFiles_++);
        setRecordBytes_ = 0;
        if (!MakeParents(list)) ThrowFileError(SetFileName(file), errno);
        setRecord_ = ::open(list.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (setRecord_ < 0) ThrowFileError(SetFileName(file), errno);
    }
    // One write: a kill leaves the line whole or not there.
    const ssize_t written = ::write(setRecord_, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size()))
        ThrowFileError(SetFileName(file), written < 0 ? errno : ENOSPC);
    setRecordBytes_ += line.size();
}

void TOutputStaging::CommitFolderSet()
{
    if (setBase_.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    try {
        // Each file is switched in by the handle of the folder its name
        // leads to now, reached as FollowFileName reaches it: a link put on
        // the way since the file was staged is held to the same rule.
        std::string folderName;
        int folder = -1;
        struct TCloseFolder {
            int& Fd;
            ~TCloseFolder()
            {
                if (Fd >= 0) ::close(Fd);
            }
        } closeFolder{folder};
        ForEachSetFile([&](const TSetFile& file) {
            const std::string name = SetFileName(file);
            if (folder < 0 || ExtractFilePath(name) != folderName) {
                if (folder >= 0) ::close(folder);
                folderName = ExtractFilePath(name);
                folder = OpenFollowedFolder(folderName);
                if (folder < 0) ThrowFileError(name, errno);
            }
            SwitchIn(file, folder);
        });
        // The switch stands once the staging folder has left its name: an
        // ended folder is never undone, only removed.
        if (!setFolder_.empty()) {
            const std::string ended = EndedFolderName(setFolder_);
            if (::rename(ExcludeTrailingPathDelimiter(setFolder_).c_str(), ended.c_str()) != 0)
                ThrowFileError(setFirstFile_, errno);
            setFolder_ = ended + "/";
        }
    } catch (...) {
        const bool undone = UndoSwitch(setFolder_, setBase_, false, notes_);
        DropFolderSet(true, !undone);
        throw;
    }
    if (runFiles_) {
        // The set stands: what is left to do cannot undo it.
        try {
            ForEachSetFile([&](const TSetFile& file) {
                if (!file.Remove) runFiles_->MarkWritten(SetFileName(file));
            });
        } catch (const Exception&) {
        }
    }
    EndFolderSet();
}

void TOutputStaging::DropFolderSet(bool report, bool keepStagingFolder)
{
    if (setBase_.empty()) return;
    try {
        ForEachSetFile([&](const TSetFile& file) {
            Release(SetFileName(file), file.Claimed);
            if (report && !file.Remove) dropped_.push_back({SetFileName(file), file.Existed});
        });
    } catch (const Exception&) {
    }
    EndFolderSet(keepStagingFolder);
}

void TOutputStaging::EndFolderSet(bool keepStagingFolder)
{
    std::lock_guard<std::recursive_mutex> lock(FileOpenMutex());
    if (setJournal_ >= 0) ::close(setJournal_);
    setJournal_ = -1;
    setJournalBytes_ = 0;
    setJournalFiles_ = 0;
    setJournalBuffer_.clear();
    setFileCount_ = 0;
    if (!setFolder_.empty() && !keepStagingFolder) RemoveStagingFolder(setFolder_);
    if (setRecord_ >= 0) ::close(setRecord_);
    setRecord_ = -1;
    setRecordBytes_ = 0;
    setRecordFiles_ = 0;
    if (setLock_ >= 0) ::close(setLock_);
    setLock_ = -1;
    OpenSets().erase(this);
    setFolder_.clear();
    setBase_.clear();
    setFirstFile_.clear();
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
    std::vector<TStagedFile> files;
    for (auto it = staged_.begin(); it != staged_.end();) {
        if (it->Shared != shared) {
            ++it;
            continue;
        }
        files.push_back(std::move(*it));
        it = staged_.erase(it);
    }
    // Their names are taken until the set is switched in or dropped.
    struct TPending {
        const std::vector<TStagedFile>& Files;
        ~TPending()
        {
            for (const TStagedFile& file : Files)
                if (!file.Remove) PendingNames().erase(file.FileName);
        }
    } pending{files};
    setBase_ = folder;
    try {
        MakeSetFolder(files.front().FileName);
        for (TStagedFile& staged : files) {
            TSetFile file;
            file.Relative = staged.FileName.substr(folder.size());
            file.Existed = staged.Existed;
            file.Claimed = staged.Claimed;
            file.Remove = staged.Remove;
            AddToSet(file);
            if (staged.Remove) continue;
            const std::string path = setFolder_ + "new/" + file.Relative;
            if (!MakeParents(path)) ThrowFileError(staged.FileName, errno);
            try {
                LinkUnnamedFile(staged.File, path);
            } catch (Exception& e) {
                // The staging folder is no name the user knows: the message
                // names the file, as a file committed alone does.
                std::string message = e.Message();
                if (const size_t at = message.find(path); at != std::string::npos)
                    message.replace(at, path.size(), staged.FileName);
                e.SetMessage(message);
                throw;
            }
        }
    } catch (...) {
        for (TStagedFile& staged : files) {
            DiscardUnnamedFile(staged.File);
            Release(staged.FileName, staged.Claimed);
            if (!staged.Remove) dropped_.push_back({staged.FileName, staged.Existed});
        }
        EndFolderSet();
        throw;
    }
    CommitFolderSet();
    for (const TStagedFile& staged : files)
        if (!staged.Remove) RemoveLeftovers(staged.FileName);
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

// ---- Folders looked at ----

void TFolderTidying::Tidy(const std::string& folder, const std::function<std::vector<std::string>()>& look)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (looked_.contains(folder)) return;
    leftovers_[folder] = look();
    looked_.insert(folder);
}

std::vector<std::string> TFolderTidying::TakeLeftoversOf(const std::string& fullName)
{
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = leftovers_.find(ExtractFilePath(fullName));
    if (it == leftovers_.end()) return taken;
    const std::string name = ExtractFileName(fullName);
    std::erase_if(it->second, [&](std::string& entry) {
        if (!IsWorkFileNameOf(entry, name)) return false;
        taken.push_back(std::move(entry));
        return true;
    });
    return taken;
}

void TFolderTidying::LookAgain()
{
    std::lock_guard<std::mutex> lock(lock_);
    looked_.clear();
}

// ---- Files of one run ----

TRunOutputFiles::TFile* TRunOutputFiles::Find(const std::string& fileName)
{
    const auto folder = files_.find(ExtractFilePath(fileName));
    if (folder == files_.end()) return nullptr;
    const auto file = folder->second.find(ExtractFileName(fileName));
    return file == folder->second.end() ? nullptr : &file->second;
}

const TRunOutputFiles::TFile* TRunOutputFiles::Find(const std::string& fileName) const
{
    return const_cast<TRunOutputFiles*>(this)->Find(fileName);
}

TRunOutputFiles::TFile& TRunOutputFiles::FindOrAdd(const std::string& fileName)
{
    return files_[ExtractFilePath(fileName)][ExtractFileName(fileName)];
}

bool TRunOutputFiles::Claim(const std::string& fileName, int owner, const std::string& ownerName, bool overwrites)
{
    std::lock_guard<std::mutex> lock(lock_);
    TFile& file = FindOrAdd(fileName);
    if (file.Owner < 0) {
        file.Owner = owner;
        ownerNames_.try_emplace(owner, ownerName);
        return true;
    }
    if (file.Owner != owner && overwrites)
        throw EDataWriterError(Format("The file '%s' was written by '%s' earlier in this run and is not replaced.",
                                      {fileName, ownerNames_[file.Owner]}));
    return false;
}

void TRunOutputFiles::Release(const std::string& fileName, int owner)
{
    std::lock_guard<std::mutex> lock(lock_);
    const auto folder = files_.find(ExtractFilePath(fileName));
    if (folder == files_.end()) return;
    const auto file = folder->second.find(ExtractFileName(fileName));
    if (file == folder->second.end() || file->second.Owner != owner) return;
    if (file->second.Written) {
        file->second.Owner = -1;
        return;
    }
    folder->second.erase(file);
    if (folder->second.empty()) files_.erase(folder);
}

void TRunOutputFiles::MarkWritten(const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(lock_);
    FindOrAdd(fileName).Written = true;
}

bool TRunOutputFiles::WasWritten(const std::string& fileName) const
{
    std::lock_guard<std::mutex> lock(lock_);
    const TFile* file = Find(fileName);
    return file && file->Written;
}

std::vector<std::string> TRunOutputFiles::WrittenFiles() const
{
    std::vector<std::string> written;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& [folder, files] : files_)
            for (const auto& [name, file] : files)
                if (file.Written) written.push_back(folder + name);
    }
    std::sort(written.begin(), written.end());
    return written;
}
