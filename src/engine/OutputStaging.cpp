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
#include <random>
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

// Makes a new private staging folder in the open folder, as mkdtemp names
// one; its name, "" with errno when it cannot.
std::string MakeStagingFolder(int folder)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(kStagingPrefix);
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        if (::mkdirat(folder, name.c_str(), 0700) == 0) return name;
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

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

// A descriptor, closed when it goes.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFd& operator=(TFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A folder opened as itself, never through a link.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A name below an open folder, reached from its descriptor without following
// a link on the way: the folder that holds it and its last part. A part on
// the way that is a link, no folder, ".", ".." or missing leaves it
// unreached, and every call on it fails with that part's errno. What a
// staging folder's lists name is reached so: what another account made on
// the way is never gone through.
class TBelow {
public:
    TBelow(int root, std::string_view relative)
    {
        int folder = root;
        size_t at = 0;
        for (size_t slash; (slash = relative.find('/', at)) != std::string_view::npos; at = slash + 1) {
            const std::string part(relative.substr(at, slash - at));
            if (!IsPlainPart(part)) return;
            TFd next(::openat(folder, part.c_str(), kFolderFlags));
            if (!next) {
                error_ = errno;
                return;
            }
            held_ = std::move(next);
            folder = held_.Get();
        }
        name_ = relative.substr(at);
        if (IsPlainPart(name_)) folder_ = folder;
    }
    bool Reached() const
    {
        if (folder_ < 0) errno = error_;
        return folder_ >= 0;
    }
    int Folder() const { return folder_; }
    const char* Name() const { return name_.c_str(); }
    bool Stat(struct stat& st) const
    {
        return Reached() && ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool Exists() const
    {
        struct stat st {};
        return Stat(st);
    }
    // Opens it with `flags` (O_NOFOLLOW added): -1 with errno.
    int Open(int flags, mode_t mode = 0) const
    {
        return Reached() ? ::openat(folder_, name_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode) : -1;
    }
    bool Unlink() const { return Reached() && ::unlinkat(folder_, name_.c_str(), 0) == 0; }

private:
    static bool IsPlainPart(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

    TFd held_;
    int folder_ = -1;
    std::string name_;
    int error_ = EINVAL;
};

// Calls `each` with every entry of an open folder ("." and ".." left out)
// and whether it is a folder (a link is none); the entry may be removed.
void ForEachEntry(int folder, const std::function<void(const char* name, bool isFolder)>& each)
{
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        each(entry->d_name, isFolder);
    }
    ::closedir(dir);
}

void AddFilesBelow(int folder, const std::string& prefix, std::vector<std::string>& files)
{
    ForEachEntry(folder, [&](const char* name, bool isFolder) {
        if (!isFolder) {
            files.push_back(prefix + name);
            return;
        }
        const TFd below(::openat(folder, name, kFolderFlags));
        if (below) AddFilesBelow(below.Get(), prefix + name + "/", files);
    });
}

// The entries below the folder `relative` of the open folder `root` that
// are not folders, as names relative to it; no link is followed.
std::vector<std::string> FilesBelow(int root, const std::string& relative)
{
    std::vector<std::string> files;
    const TBelow at(root, relative);
    const TFd folder(at.Open(kFolderFlags));
    if (folder) AddFilesBelow(folder.Get(), {}, files);
    return files;
}

// Empties the open folder, going into no link.
void RemoveContents(int folder)
{
    ForEachEntry(folder, [&](const char* name, bool isFolder) {
        if (isFolder) {
            const TFd below(::openat(folder, name, kFolderFlags));
            if (below) RemoveContents(below.Get());
        }
        (void)::unlinkat(folder, name, isFolder ? AT_REMOVEDIR : 0);
    });
}

// Whether the entry is a regular file or a folder, as `isFolder` says, that
// this account made.
bool IsOwn(const struct stat& st, bool isFolder)
{
    return st.st_uid == ::geteuid() && (isFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// A list of a staging folder, read only when it is a file of this account's.
int OpenOwnFile(int folder, const char* name)
{
    TFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file) return -1;
    if (::fstat(file.Get(), &st) != 0) return -1;
    if (!IsOwn(st, false)) {
        errno = EPERM;
        return -1;
    }
    return file.Release();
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

// Calls `each` with every whole line of the list `name` of the open folder
// (a file of this account's), read a part at a time; false when it cannot
// be read.
bool ForEachLine(int folder, const char* name, const std::function<void(std::string_view)>& each)
{
    const TFd file(OpenOwnFile(folder, name));
    if (!file) return false;
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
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
std::map<std::string, TSwitchedFile> ReadSwitchedFiles(int staging)
{
    std::map<std::string, TSwitchedFile> files;
    const TFd folder(::openat(staging, "switched", kFolderFlags));
    if (!folder) return files;
    ForEachEntry(folder.Get(), [&](const char* part, bool) {
        (void)ForEachLine(folder.Get(), part, [&](std::string_view line) {
            const std::string text(line);
            TSwitchedFile file;
            int used = 0;
            if (std::sscanf(text.c_str(), "%llu %llu %lld %lld %lld %n", &file.Device, &file.Inode, &file.Size,
                            &file.Seconds, &file.Nanoseconds, &used) != 5 ||
                used <= 0)
                return;
            files[UnescapedName(line.substr(static_cast<size_t>(used)))] = file;
        });
    });
    return files;
}

// The staging folder's list of the set's files (its journal), in files
// "staged/<n>" of up to kSwitchedFileBytes each: a line a file, three flags
// ("E" the name had a file, "C" the export claimed it for its run, "R" the
// set removes it, "-" for each that does not hold), a blank and the name
// below the set's folder. Written as the files are staged, before any is
// switched in, so that it names also those a kill kept from the switch.
constexpr std::string_view kJournal = "staged";

// Calls `each` with every line of the journal of the open staging folder,
// in the order written; false when a part cannot be read.
bool ForEachJournalLine(int staging, const std::function<void(std::string_view)>& each)
{
    const TFd folder(::openat(staging, std::string(kJournal).c_str(), kFolderFlags));
    if (!folder) return errno == ENOENT;
    for (int part = 0;; ++part) {
        const std::string file = std::to_string(part);
        struct stat st {};
        if (::fstatat(folder.Get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
        if (!ForEachLine(folder.Get(), file.c_str(), each)) return false;
    }
}

// Whether an entry named as a staging or an ended folder is one this
// account's exports made: a folder (not a link to one) of this account's,
// whose lists are files of this account's. Anything else is someone
// else's, and what its lists say is never done.
bool IsOwnStagingFolder(int folder)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0 || !IsOwn(st, true)) return false;
    for (const char* list : {"switched", kJournal.data(), "old", "none", "new"}) {
        if (::fstatat(folder, list, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!IsOwn(st, true)) return false;
    }
    if (::fstatat(folder, "done", &st, AT_SYMLINK_NOFOLLOW) == 0 && !IsOwn(st, false)) return false;
    for (const char* list : {"switched", kJournal.data()}) {
        const TFd files(::openat(folder, list, kFolderFlags));
        if (!files) continue;
        bool own = true;
        ForEachEntry(files.Get(), [&](const char* name, bool) {
            own = own && ::fstatat(files.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwn(st, false);
        });
        if (!own) return false;
    }
    return true;
}

// Gives an earlier file kept in a staging folder its name again, unless
// something took the name meanwhile (false, errno EEXIST).
bool PutBack(const TBelow& kept, const TBelow& name)
{
    if (!kept.Reached() || !name.Reached()) return false;
    if (::renameat2(kept.Folder(), kept.Name(), name.Folder(), name.Name(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (name.Exists()) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(kept.Folder(), kept.Name(), name.Folder(), name.Name()) == 0;
}

// Where an earlier file that cannot have its name back is kept:
// "<name> (earlier)<ext>", or "<name> (earlier N)<ext>" for N from 2, cut to
// the file system's limit `limit`; "" when the limit leaves no room. Names
// relative to the set's folder.
std::string AsideName(const std::string& name, int n, size_t limit)
{
    const std::string folder = ExtractFilePath(name);
    const std::string fileName = ExtractFileName(name);
    const std::string ext = ExtractFileExt(fileName);
    const std::string_view stem = std::string_view(fileName).substr(0, fileName.size() - ext.size());
    const std::string tail = (n == 1 ? std::string(" (earlier)") : " (earlier " + std::to_string(n) + ")") + ext;
    if (tail.size() >= limit) return {};
    return folder + std::string(Utf8LeftBytes(stem, limit - tail.size())) + tail;
}

// The longest name the folder holding `name` takes.
size_t NameLimitAt(const TBelow& name)
{
    const long limit = name.Reached() ? ::fpathconf(name.Folder(), _PC_NAME_MAX) : -1;
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// An earlier file to keep beside a name: moved from its link in the staging
// folder, or copied where the name itself still holds it (a copy, as a
// program that writes the name in place would write both). Names relative
// to the set's folder (Kept to its "old/" when InStaging).
struct TKeptAside {
    std::string Kept;
    bool InStaging = true;
    std::string Name;
    bool Copy = false;
    std::string Aside;  // where it went; Kept is emptied once it is there
};

bool CopyAside(const TBelow& kept, const TBelow& aside, const std::string& keptName)
{
    const TFd from(kept.Open(O_RDONLY | O_NONBLOCK));
    struct stat st {};
    if (!from) return false;
    if (::fstat(from.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const TFd to(aside.Open(O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (!to) return false;
    // The copy kept aside keeps the earlier file's permission bits.
    (void)::fchmod(to.Get(), st.st_mode & 07777);
    try {
        CopyFileRange(from.Get(), 0, to.Get(), 0, static_cast<uint64_t>(st.st_size), keptName);
    } catch (const EInOutError&) {
        (void)aside.Unlink();
        errno = EIO;
        return false;
    }
    return true;
}

// Keeps the earlier files of names that belong together (a table and its
// memo file) beside them under matching free names, one N for all: the
// table kept aside finds its memo under the name it looks for. False when
// one could not be kept.
bool KeepAside(int staging, int base, const std::string& basePath, std::vector<TKeptAside>& files)
{
    for (int n = 1; n <= 100; ++n) {
        bool free = true;
        for (TKeptAside& file : files) {
            if (file.Kept.empty()) continue;
            file.Aside = AsideName(file.Name, n, NameLimitAt(TBelow(base, file.Name)));
            if (file.Aside.empty()) {
                errno = ENAMETOOLONG;
                return false;
            }
            free = free && !TBelow(base, file.Aside).Exists();
        }
        if (!free) continue;
        bool left = false;
        for (TKeptAside& file : files) {
            if (file.Kept.empty()) continue;
            const TBelow aside(base, file.Aside);
            const TBelow kept(file.InStaging ? staging : base, file.InStaging ? "old/" + file.Kept : file.Kept);
            if (file.Copy ? CopyAside(kept, aside, basePath + file.Name) : PutBack(kept, aside)) {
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
// `staging` and `base` are the open staging folder and the set's folder
// (`basePath`, with "/", names it in notes); every name is reached from
// them without following a link on the way.
// With `report`, `notes` names each name put back or freed (for the export
// that puts right what a kill left), or, for more than kNamesListedInNotes,
// says how many and `log` names them; names left as they are always.
// Nothing is undone when the switch had finished ("done", from earlier
// versions). False when an earlier file could be neither put back nor kept
// aside: the staging folder, which holds it, must then stay for a later try.
bool UndoSwitch(int staging, int base, const std::string& basePath, bool report, std::vector<std::string>& notes,
                std::vector<std::string>* log = nullptr)
{
    if (TBelow(staging, "done").Exists()) return true;
    const std::map<std::string, TSwitchedFile> switched = ReadSwitchedFiles(staging);
    std::set<std::string> names;
    for (std::string& relative : FilesBelow(staging, "old")) names.insert(std::move(relative));
    for (std::string& relative : FilesBelow(staging, "none")) names.insert(std::move(relative));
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
    std::map<std::string, std::vector<std::string>> changedGroups;  // the group, its changed names (relative)
    for (const std::string& relative : names) {
        TName n;
        n.Relative = relative;
        struct stat at {};
        struct stat earlier {};
        n.Present = TBelow(base, relative).Stat(at);
        n.HasKept = TBelow(staging, "old/" + relative).Stat(earlier);
        n.HoldsKept = n.Present && n.HasKept && SameFile(at, earlier);
        // A new file still in "new/" never had the name.
        const auto record = switched.find(relative);
        n.HoldsSwitched = n.Present && record != switched.end() && SwitchedFileOf(at) == record->second &&
                          !TBelow(staging, "new/" + relative).Exists();
        if (n.Present && !n.HoldsKept && !n.HoldsSwitched) changedGroups[group(relative)].push_back(relative);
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
            n.Present = TBelow(base, relative).Exists();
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
    std::vector<std::pair<std::string, std::string>> leftWith;  // a name left beside a changed one (relative)
    for (const TName& n : undo) {
        const TBelow name(base, n.Relative);
        const TBelow kept(staging, "old/" + n.Relative);
        const std::string fullName = basePath + n.Relative;
        const auto changed = changedGroups.find(group(n.Relative));
        if (changed != changedGroups.end()) {
            // Left as it is; its earlier file goes beside it.
            if (n.HasKept) asideByGroup[changed->first].push_back({n.Relative, true, n.Relative, n.HoldsKept, {}});
            if (!n.Reached && n.Present)
                asideByGroup[changed->first].push_back({n.Relative, false, n.Relative, true, {}});
            const std::vector<std::string>& changedNames = changed->second;
            if (std::find(changedNames.begin(), changedNames.end(), n.Relative) == changedNames.end() &&
                (n.HasKept || n.Present))
                leftWith.emplace_back(n.Relative, changedNames.front());
            continue;
        }
        if (!n.Reached || (n.Present ? n.HoldsKept : !n.HasKept)) continue;
        if (!n.HasKept) {
            if (!name.Unlink() && errno != ENOENT) {
                undone = false;
            } else if (report) {
                ++removed;
                routine.push_back(FormatLocalizedString(
                    "sInterruptedExportFileRemoved",
                    "The file '%s' that an interrupted export had written was removed; there was none of that "
                    "name before.",
                    {fullName}));
            }
            continue;
        }
        if (n.HoldsSwitched ? kept.Reached() && name.Reached() &&
                                  ::renameat(kept.Folder(), kept.Name(), name.Folder(), name.Name()) == 0
                            : PutBack(kept, name)) {
            if (report) {
                ++putBack;
                routine.push_back(FormatLocalizedString(
                    "sInterruptedExportFilePutBack",
                    "The file '%s' was put back as it was before an export into its folder was interrupted.",
                    {fullName}));
            }
            continue;
        }
        // Taken meanwhile by someone: theirs from now on, its earlier file
        // kept beside it.
        if (n.HoldsSwitched || errno != EEXIST) {
            undone = false;
            continue;
        }
        changedGroups[group(n.Relative)].push_back(n.Relative);
        asideByGroup[group(n.Relative)].push_back({n.Relative, true, n.Relative, false, {}});
    }
    // Each name someone changed, and each name left beside one.
    std::map<std::string, std::string> asideOf;
    for (auto& [groupName, files] : asideByGroup) {
        if (!KeepAside(staging, base, basePath, files)) undone = false;
        for (const TKeptAside& file : files)
            if (file.Kept.empty()) asideOf[file.Name] = basePath + file.Aside;
    }
    for (const auto& [groupName, changedNames] : changedGroups) {
        for (const std::string& name : changedNames) {
            const auto aside = asideOf.find(name);
            notes.push_back(aside == asideOf.end()
                                ? FormatLocalizedString("sInterruptedExportFileChanged",
                                                        "The file '%s' changed after an export into its folder was "
                                                        "interrupted; it is left as it is.",
                                                        {basePath + name})
                                : FormatLocalizedString("sInterruptedExportFileKeptAside",
                                                        "The file '%s' changed after an export into its folder was "
                                                        "interrupted; it is left as it is, and the earlier file of "
                                                        "that name is kept as '%s'.",
                                                        {basePath + name, aside->second}));
        }
    }
    for (const auto& [name, with] : leftWith) {
        const auto aside = asideOf.find(name);
        notes.push_back(aside == asideOf.end()
                            ? FormatLocalizedString("sInterruptedExportFileLeftWith",
                                                    "The file '%s' is left as it is beside '%s', which changed after "
                                                    "an export into its folder was interrupted.",
                                                    {basePath + name, basePath + with})
                            : FormatLocalizedString("sInterruptedExportFileKeptWith",
                                                    "The file '%s' is left as it is beside '%s', which changed after "
                                                    "an export into its folder was interrupted, and its earlier file "
                                                    "is kept as '%s'.",
                                                    {basePath + name, basePath + with, aside->second}));
    }
    if (routine.size() <= kNamesListedInNotes || !log) {
        notes.insert(notes.end(), routine.begin(), routine.end());
        return undone;
    }
    if (putBack > 0)
        notes.push_back(FormatLocalizedString("sInterruptedExportFilesPutBack",
                                              "%d files in '%s' were put back as they were before an export into "
                                              "that folder was interrupted; the full list is in the log.",
                                              {static_cast<int64_t>(putBack), basePath}));
    if (removed > 0)
        notes.push_back(FormatLocalizedString("sInterruptedExportFilesRemoved",
                                              "%d files in '%s' that an interrupted export had written were removed, "
                                              "there being none of those names before; the full list is in the log.",
                                              {static_cast<int64_t>(removed), basePath}));
    log->insert(log->end(), routine.begin(), routine.end());
    return undone;
}

// The name a staging folder (an entry of the set's folder) takes once it is
// ended.
std::string EndedEntryName(const std::string& entry)
{
    if (!entry.starts_with(kStagingPrefix)) return entry;
    return std::string(kEndedPrefix) + entry.substr(kStagingPrefix.size());
}

// Takes the staging folder `entry` of the open folder `base` out of its name
// (so it is never undone) and removes it; `staging` is the staging folder
// itself, open, which is emptied without going into a link.
void RemoveStagingFolder(int base, const std::string& entry, int staging)
{
    const std::string ended = EndedEntryName(entry);
    const bool renamed = ended != entry && ::renameat(base, entry.c_str(), base, ended.c_str()) == 0;
    RemoveContents(staging);
    (void)::unlinkat(base, (renamed ? ended : entry).c_str(), AT_REMOVEDIR);
}

// Undoes and removes the staging folders in `basePath` that no process uses,
// and removes the ended ones and the lock files no process holds a kill
// left. Only what this account's exports made is touched: an entry of those
// names that is no folder of this account's (a link, another account's
// folder or lists) is left as it is, and `notes` names it. With `hidden`,
// also gives the names of the hidden files there that may be work files
// (see IsWorkFileNameOf).
void RestoreInterruptedFolderSets(const std::string& basePath, std::vector<std::string>& notes,
                                  std::vector<std::string>& log, std::vector<std::string>* hidden = nullptr)
{
    // The folder is reached as FollowFileName reaches a name: what is undone
    // or removed below is reached from it, so another account's link on the
    // way leads nowhere (the export that writes there refuses it itself).
    int reached = -1;
    try {
        reached = OpenFollowedFolder(basePath);
    } catch (const EInOutError&) {
        return;
    }
    if (reached < 0) return;
    const TFd base(::openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::close(reached);
    if (!base) return;
    std::vector<std::string> folders;
    std::vector<std::string> locks;
    ForEachEntry(base.Get(), [&](const char* entry, bool) {
        const std::string_view name = entry;
        if (name.starts_with(kStagingPrefix) || name.starts_with(kEndedPrefix))
            folders.emplace_back(name);
        else if (IsNamedMutexFile(name))
            locks.emplace_back(name);
        else if (hidden && name.starts_with('.') && name.ends_with(".part"))
            hidden->emplace_back(name);
    });
    // The lock files killed exports left beside their output.
    for (const std::string& lock : locks) RemoveUnusedNamedMutexFile(basePath, lock);
    for (const std::string& entry : folders) {
        const TFd folder(::openat(base.Get(), entry.c_str(), kFolderFlags | O_NONBLOCK));
        if (!folder ? errno != ENOENT : !IsOwnStagingFolder(folder.Get())) {
            notes.push_back(FormatLocalizedString(
                "sForeignStagingEntryLeft",
                "'%s' is left as it is: it bears the name of what an interrupted export leaves, but no export of "
                "this account made it.",
                {basePath + entry}));
            continue;
        }
        if (!folder || ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (entry.starts_with(kEndedPrefix)) {
            RemoveContents(folder.Get());
            (void)::unlinkat(base.Get(), entry.c_str(), AT_REMOVEDIR);
        } else if (UndoSwitch(folder.Get(), base.Get(), basePath, true, notes, &log)) {
            RemoveStagingFolder(base.Get(), entry, folder.Get());
        }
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
    // The set's folder is reached as FollowFileName reaches a name (another
    // account's link on the way is refused) and held open, as is its
    // staging folder, made in it: the files are switched in there, and what
    // is undone or removed there is reached from them, never again by name.
    const int reached = OpenFollowedFolder(setBase_);
    if (reached < 0) ThrowFileError(forFile, errno);
    setBaseFolder_ = ::openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(reached);
    if (setBaseFolder_ < 0) ThrowFileError(forFile, errno);
    const std::string name = MakeStagingFolder(setBaseFolder_);
    if (name.empty()) ThrowFileError(forFile, errno);
    setFolder_ = setBase_ + name + "/";
    setFirstFile_ = forFile;
    OpenSets().insert(this);
    setLock_ = ::openat(setBaseFolder_, name.c_str(), kFolderFlags);
    if (setLock_ < 0) ThrowFileError(forFile, errno);
    // Where flock is not offered, the folder goes unlocked: a later set
    // cannot lock it either, so it is never taken for a killed one.
    (void)::flock(setLock_, LOCK_EX);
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
    if (!ForEachJournalLine(setLock_, [&](std::string_view line) {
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
        // Each file is switched in by the handle of its folder: the set's
        // folder as it was reached, a folder below it as its name leads to
        // now, reached as FollowFileName reaches it (a link put on the way
        // since the file was staged is held to the same rule).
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
            if (ExtractFilePath(name) == setBase_) {
                SwitchIn(file, setBaseFolder_);
                return;
            }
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
            const std::string entry = ExtractFileName(ExcludeTrailingPathDelimiter(setFolder_));
            const std::string ended = EndedEntryName(entry);
            if (::renameat(setBaseFolder_, entry.c_str(), setBaseFolder_, ended.c_str()) != 0)
                ThrowFileError(setFirstFile_, errno);
            setFolder_ = setBase_ + ended + "/";
        }
    } catch (...) {
        const bool undone = setLock_ < 0 || UndoSwitch(setLock_, setBaseFolder_, setBase_, false, notes_);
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
    // Closed before the folder goes: NFS keeps a file removed while open
    // under a name of its own (".nfs..."), and the folder, not empty, would
    // stay.
    if (setRecord_ >= 0) ::close(setRecord_);
    setRecord_ = -1;
    setRecordBytes_ = 0;
    setRecordFiles_ = 0;
    if (setLock_ >= 0 && !keepStagingFolder)
        RemoveStagingFolder(setBaseFolder_, ExtractFileName(ExcludeTrailingPathDelimiter(setFolder_)), setLock_);
    else if (!setFolder_.empty() && !keepStagingFolder)
        (void)::rmdir(ExcludeTrailingPathDelimiter(setFolder_).c_str());  // made, but never opened: empty
    if (setLock_ >= 0) ::close(setLock_);
    setLock_ = -1;
    if (setBaseFolder_ >= 0) ::close(setBaseFolder_);
    setBaseFolder_ = -1;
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
