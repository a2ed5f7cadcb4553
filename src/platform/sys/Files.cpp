#include "platform/sys/Files.h"

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The final names of the open work files, by the path they are written by.
struct TWorkNames {
    std::mutex Lock;
    std::map<std::string, std::string> Names;
};

TWorkNames& WorkNames() {
    static TWorkNames names;
    return names;
}

void RememberWorkName(const std::string& path, const std::string& finalName) {
    TWorkNames& names = WorkNames();
    std::lock_guard<std::mutex> lock(names.Lock);
    names.Names[path] = finalName;
}

void ForgetWorkName(const std::string& path) {
    if (path.empty()) return;
    TWorkNames& names = WorkNames();
    std::lock_guard<std::mutex> lock(names.Lock);
    names.Names.erase(path);
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int code) {
    throw EInOutError(what + " \"" + FileNameForMessages(path) + "\". " + SysErrorMessage(code));
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowIo("Unable to write to", path, errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

[[noreturn]] void ThrowTooLarge(const std::string& fileName, uint64_t maxBytes) {
    throw EInOutError("The file \"" + FileNameForMessages(fileName) + "\" is too large (more than " +
                      std::to_string(maxBytes) + " bytes).");
}

// The bytes from `fd` to its end, closing it; more than `maxBytes` of them
// are refused.
std::string ReadToEnd(int fd, const std::string& fileName, uint64_t maxBytes) {
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            ThrowIo("Unable to read from", fileName, code);
        }
        if (n == 0) break;
        if (data.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            ThrowTooLarge(fileName, maxBytes);
        }
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

// What a name that is neither a file nor a folder is, for messages; null
// for a file or a folder.
const char* NonFileKind(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;
}

[[noreturn]] void ThrowNotAFile(const std::string& fileName, const std::string& reached, const char* kind) {
    const std::string what = reached == fileName ? "is " : "leads to \"" + reached + "\", which is ";
    throw EInOutError("\"" + fileName + "\" " + what + kind + ", not a file; it is neither read nor written.");
}

// As many links as the system follows for one name.
constexpr int kMaxLinksFollowed = 40;

// An open folder (O_PATH) that closes itself.
class TFolderHandle {
public:
    explicit TFolderHandle(int fd) : fd_(fd) {}
    ~TFolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    int Fd() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    void Release() { fd_ = -1; }

private:
    int fd_;
};

// The real path of an open folder, with "/".
std::string RealFolderName(int fd, const std::string& fileName) {
    std::string path(4096, '\0');
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        ThrowIo("Cannot follow the link", fileName, n < 0 ? errno : ENAMETOOLONG);
    path.resize(static_cast<size_t>(n));
    return IncludeTrailingPathDelimiter(path);
}

// The target of the link `name` in the open folder; errno on failure.
bool ReadLinkAt(int folder, const std::string& name, size_t size, std::string& target) {
    target.assign(std::max<size_t>(size, 1) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return true;
        }
        // Changed meanwhile: a larger buffer.
        target.assign(target.size() * 2, '\0');
    }
}

// Where a name leads, reached as the system reaches it: part by part from
// "/" or the current folder, each link read in the folder it lies in and
// its target taken from there, and every link met, in a folder part or the
// last one, held to the rule for shared folders.
struct TReachedName {
    TFolderHandle Folder{-1};  // the folder the last part lies in
    std::string Name;          // that last part: no link; "" when the name leads to a folder
    bool Reached = false;      // false: a folder on the way cannot be reached (Error)
    int Error = 0;
    bool LastWasLink = false;  // the name's own last part is a link
    bool Exists = false;  // Name is there (St)
    struct stat St {};
};

// The rule the system applies to links in shared folders (its
// fs.protected_symlinks): another account's link in a folder that is sticky
// and every account may write is no way into the user's files. `link` is
// the link's stat, `folder` the folder it lies in.
void CheckSharedFolderRule(int folder, const std::string& name, const struct stat& link, const std::string& fileName) {
    struct stat in {};
    if (::fstat(folder, &in) != 0) ThrowIo("Cannot follow the link", fileName, errno);
    if ((in.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || link.st_uid == ::geteuid() ||
        link.st_uid == in.st_uid)
        return;
    const std::string shared = RealFolderName(folder, fileName);
    throw EInOutError("The link \"" + shared + name +
                      "\" is not followed: another account made it in the shared folder \"" + shared + "\".");
}

// The common case in one step: no link on the way to the name's folder
// (the system says so, RESOLVE_NO_SYMLINKS) and none as its last part.
// False when that does not hold, or the system cannot say (the walk then
// goes part by part).
bool ReachWithoutLinks(const std::string& fileName, TReachedName& r) {
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
    const std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return false;
    open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
    if (fd < 0) return false;
    r.Folder.Reset(static_cast<int>(fd));
    struct stat st {};
    if (::fstatat(r.Folder.Fd(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return false;
        r.Exists = true;
        r.St = st;
    } else if (errno != ENOENT) {
        return false;
    }
    r.Name = last;
    r.Reached = true;
    return true;
}

void ReachName(const std::string& fileName, TReachedName& r) {
    if (ReachWithoutLinks(fileName, r)) return;
    // The parts still to go, the next one last; each knows whether it comes
    // from the name's own last part (directly or through its links).
    struct TPart {
        std::string Name;
        bool OfLast;
    };
    std::vector<TPart> parts;
    const auto push = [&parts](std::string_view path, bool ofLast) {
        // A path that ends with "/" ends in a folder.
        if (path.ends_with('/')) parts.push_back({".", ofLast});
        for (size_t end = path.size(); end > 0;) {
            const size_t slash = path.rfind('/', end - 1);
            const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
            if (end > begin) parts.push_back({std::string(path.substr(begin, end - begin)), ofLast});
            if (slash == std::string_view::npos) break;
            end = slash;
        }
    };
    // Only the name's last part is marked.
    push(fileName, false);
    for (TPart& part : parts) {
        if (part.Name == ".") continue;
        part.OfLast = true;
        break;
    }
    const auto unreached = [&r](int code) {
        r.Reached = false;
        r.Error = code;
    };
    // Past a link, a step that cannot be taken is the link's to answer for.
    const auto step = [&](int next) {
        if (next >= 0) {
            r.Folder.Reset(next);
            return true;
        }
        if (r.LastWasLink) ThrowIo("Cannot follow the link", fileName, errno);
        unreached(errno);
        return false;
    };
    if (!step(::open(fileName.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC))) return;
    int links = 0;
    while (!parts.empty()) {
        const TPart part = std::move(parts.back());
        parts.pop_back();
        if (part.Name == ".") continue;
        if (part.Name == "..") {
            if (!step(::openat(r.Folder.Fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC))) return;
            continue;
        }
        struct stat st {};
        if (::fstatat(r.Folder.Fd(), part.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (parts.empty() && errno == ENOENT) {
                r.Name = part.Name;
                r.Reached = true;
                return;
            }
            if (r.LastWasLink) ThrowIo("Cannot follow the link", fileName, errno);
            unreached(errno);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinksFollowed) ThrowIo("Cannot follow the link", fileName, ELOOP);
            CheckSharedFolderRule(r.Folder.Fd(), part.Name, st, fileName);
            std::string target;
            if (!ReadLinkAt(r.Folder.Fd(), part.Name, static_cast<size_t>(st.st_size), target))
                ThrowIo("Cannot follow the link", fileName, errno);
            if (target.empty()) ThrowIo("Cannot follow the link", fileName, ENOENT);
            r.LastWasLink = r.LastWasLink || part.OfLast;
            if (target.starts_with('/') &&
                !step(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)))
                return;
            push(target, part.OfLast);
            continue;
        }
        if (parts.empty()) {
            r.Name = part.Name;
            r.Exists = true;
            r.St = st;
            r.Reached = true;
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (r.LastWasLink) ThrowIo("Cannot follow the link", fileName, ENOTDIR);
            unreached(ENOTDIR);
            return;
        }
        if (!step(::openat(r.Folder.Fd(), part.Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
            return;
    }
    // The name leads to a folder.
    r.Name.clear();
    r.Exists = true;
    r.Reached = true;
}

// The name reached, as FollowFileName gives it: as spelt unless its last
// part is a link.
std::string ReachedFileName(const std::string& fileName, const TReachedName& r) {
    if (!r.LastWasLink) return fileName;
    const std::string real = RealFolderName(r.Folder.Fd(), fileName);
    if (!r.Name.empty()) return real + r.Name;
    // A folder: its name, which no file takes.
    return real.size() > 1 ? real.substr(0, real.size() - 1) : real;
}

[[noreturn]] void ThrowChanged(const std::string& fileName) {
    throw EInOutError("\"" + fileName + "\" is no longer the file that was checked: something else was put under its "
                      "name meanwhile; it is neither read nor written.");
}

// Follows the name and refuses what is no file (a device, a FIFO, a socket).
void ReachFile(const std::string& fileName, TReachedName& r) {
    ReachName(fileName, r);
    if (r.Reached && r.Exists && !r.Name.empty())
        if (const char* kind = NonFileKind(r.St.st_mode)) ThrowNotAFile(fileName, ReachedFileName(fileName, r), kind);
}

}  // namespace

std::string FollowFileName(const std::string& fileName) {
    if (fileName.empty()) return fileName;
    TReachedName r;
    ReachFile(fileName, r);
    // A folder that cannot be reached is left to the opening of the name.
    if (!r.Reached) return fileName;
    return ReachedFileName(fileName, r);
}

std::optional<TFileId> FollowedFileId(const std::string& fileName) {
    if (fileName.empty()) return std::nullopt;
    TReachedName r;
    ReachFile(fileName, r);
    if (!r.Reached || !r.Exists || r.Name.empty() || S_ISDIR(r.St.st_mode)) return std::nullopt;
    return TFileId{static_cast<uint64_t>(r.St.st_dev), static_cast<uint64_t>(r.St.st_ino)};
}

int OpenFollowedFile(const std::string& fileName, int flags, const TFileId* sameAs) {
    TReachedName r;
    ReachFile(fileName, r);
    if (!r.Reached) {
        errno = r.Error;
        return -1;
    }
    if (r.Name.empty()) {
        errno = EISDIR;
        return -1;
    }
    // Whatever was put under the name since it was followed is opened only
    // when it is no link.
    const int fd = ::openat(r.Folder.Fd(), r.Name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP) ThrowChanged(fileName);
    if (fd < 0 || !sameAs) return fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == sameAs->Device &&
        static_cast<uint64_t>(st.st_ino) == sameAs->Inode)
        return fd;
    ::close(fd);
    ThrowChanged(fileName);
}

int OpenFollowedFolder(const std::string& folder) {
    TReachedName r;
    ReachName(IncludeTrailingPathDelimiter(folder.empty() ? "." : folder), r);
    if (!r.Reached) {
        errno = r.Error;
        return -1;
    }
    const int fd = r.Folder.Fd();
    r.Folder.Release();
    return fd;
}

std::string ReadFileBytes(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowIo("Cannot open file", fileName, errno);
    return ReadToEnd(fd, fileName, std::numeric_limits<uint64_t>::max());
}

std::string ReadRegularFile(const std::string& fileName, uint64_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO (one put there meanwhile) would
    // wait for a writer.
    int fd = OpenFollowedFile(fileName, O_RDONLY | O_NONBLOCK);
    if (fd < 0) ThrowIo("Cannot open file", fileName, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int code = errno;
        ::close(fd);
        ThrowIo("Unable to read from", fileName, code);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (const char* kind = NonFileKind(st.st_mode)) ThrowNotAFile(fileName, fileName, kind);
        throw EInOutError("\"" + FileNameForMessages(fileName) + "\" is not a file.");
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        ThrowTooLarge(fileName, maxBytes);
    }
    return ReadToEnd(fd, fileName, maxBytes);
}

void WriteFileAtomic(const std::string& name, std::string_view bytes, unsigned mode) {
    // The temporary file is made in the folder the name was followed to and
    // renamed there, by that folder's handle: both stay on one file system,
    // and in that folder whatever is put under the names on the way
    // meanwhile.
    TReachedName r;
    ReachFile(name, r);
    if (!r.Reached) ThrowIo("Cannot create file", name, r.Error);
    if (r.Name.empty()) ThrowIo("Cannot create file", name, EISDIR);
    const std::string fileName = ReachedFileName(name, r);
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    std::string tmpName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06x.tmp", (seed + counter++ * 2654435761u) & 0xFFFFFFu);
        tmpName = "." + r.Name + suffix;
        fd = ::openat(r.Folder.Fd(), tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    const std::string tmp = ExtractFilePath(fileName) + tmpName;
    if (fd < 0) ThrowIo("Cannot create file", tmp, errno);
    const auto removeTmp = [&] { ::unlinkat(r.Folder.Fd(), tmpName.c_str(), 0); };
    try {
        WriteAll(fd, bytes, tmp);
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) ThrowIo("Unable to write to", tmp, errno);
    } catch (...) {
        ::close(fd);
        removeTmp();
        throw;
    }
    if (::close(fd) != 0) {
        int code = errno;
        removeTmp();
        ThrowIo("Unable to write to", tmp, code);
    }
    if (::renameat(r.Folder.Fd(), tmpName.c_str(), r.Folder.Fd(), r.Name.c_str()) != 0) {
        int code = errno;
        removeTmp();
        ThrowIo("Cannot create file", fileName, code);
    }
}

std::string GetTempFolder() {
    const char* env = std::getenv("TMPDIR");
    if (env && *env && DirectoryExists(env)) return IncludeTrailingPathDelimiter(env);
    return "/tmp/";
}

std::string CreatePrivateTempFile(std::string_view prefix, std::string_view suffix, const std::string& folder) {
    std::string path = IncludeTrailingPathDelimiter(folder.empty() ? GetTempFolder() : folder);
    path.append(prefix);
    path += "XXXXXX";
    path.append(suffix);
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    // mkstemps creates the file with mode 0600.
    int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) ThrowIo("Cannot create file", path, errno);
    ::close(fd);
    return std::string(buf.data());
}

size_t FileNameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

namespace {

constexpr std::string_view kWorkSuffix = ".part";
constexpr size_t kWorkDigits = 12;
// ".", "." before the digits, and the suffix: what a work name adds.
constexpr size_t kWorkNameExtra = 2 + kWorkDigits + kWorkSuffix.size();
// What stands for the cut part of a long name: "~" and 8 hex digits.
constexpr size_t kCutMarkLength = 9;

std::string CutMark(std::string_view finalFileName) {
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(StableHash(finalFileName) & 0xFFFFFFFFu));
    return mark;
}

// A name no other file in the folder has yet; the caller creates it with
// O_EXCL, so a clash only costs another try. It fits the file system's
// limit as the final name does: a long name is cut and marked.
std::string HiddenSiblingName(const std::string& finalName) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    const std::string folder = ExtractFilePath(finalName);
    const std::string name = ExtractFileName(finalName);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%04x.part", seed ^ static_cast<unsigned>(::getpid()),
                  counter++ & 0xFFFFu);
    const size_t limit = FileNameLimit(folder);
    if (name.size() + kWorkNameExtra <= limit) return folder + "." + name + suffix;
    const size_t room = limit > kWorkNameExtra + kCutMarkLength ? limit - kWorkNameExtra - kCutMarkLength : 0;
    return folder + "." + std::string(Utf8LeftBytes(name, room)) + CutMark(name) + suffix;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

TUnnamedFile CreateUnnamedFile(const std::string& finalName) {
    TUnnamedFile file;
    file.FolderName = ExtractFilePath(finalName);
    file.Folder = OpenFollowedFolder(file.FolderName);
    if (file.Folder < 0) ThrowIo("Cannot create file", finalName, errno);
    file.Fd = ::openat(file.Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file.Fd >= 0) {
        file.Path = FdPath(file.Fd);
        RememberWorkName(file.Path, finalName);
        return file;
    }
    const int code = errno;
    // Only a file system without unnamed files gets a named one; a missing
    // or closed folder is reported as such.
    if (code != EOPNOTSUPP && code != EISDIR && code != EINVAL) {
        DiscardUnnamedFile(file);
        ThrowIo("Cannot create file", finalName, code);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = HiddenSiblingName(finalName);
        file.Fd = ::openat(file.Folder, ExtractFileName(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.Fd >= 0) {
            file.HiddenName = name;
            file.Path = std::move(name);
            RememberWorkName(file.Path, finalName);
            return file;
        }
        if (errno != EEXIST) {
            const int failed = errno;
            DiscardUnnamedFile(file);
            ThrowIo("Cannot create file", finalName, failed);
        }
    }
    DiscardUnnamedFile(file);
    ThrowIo("Cannot create file", finalName, EEXIST);
}

void LinkUnnamedFile(TUnnamedFile& file, const std::string& finalName) {
    // The name is given in the folder the file was made in, by its handle;
    // a name in another folder (a staging folder) in the folder that name
    // leads to now.
    const std::string folderName = ExtractFilePath(finalName);
    const std::string name = ExtractFileName(finalName);
    TFolderHandle other(folderName == file.FolderName ? -1 : OpenFollowedFolder(folderName));
    const int folder = folderName == file.FolderName ? file.Folder : other.Fd();
    int code = folder < 0 ? errno : 0;
    // Where the hidden name lies: the file's folder, or the other one once
    // it is linked there.
    int hiddenFolder = file.Folder;
    if (code == 0 && file.HiddenName.empty()) {
        const std::string source = FdPath(file.Fd);
        if (::linkat(AT_FDCWD, source.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            code = errno;
            if (code == EEXIST) {
                // Replacing: a name first, then one rename over the old file,
                // so readers see the old file or the new one, never neither.
                for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
                    std::string hidden = HiddenSiblingName(finalName);
                    if (::linkat(AT_FDCWD, source.c_str(), folder, ExtractFileName(hidden).c_str(),
                                 AT_SYMLINK_FOLLOW) == 0) {
                        file.HiddenName = std::move(hidden);
                        hiddenFolder = folder;
                        code = 0;
                    } else {
                        code = errno;
                    }
                }
            }
        }
    }
    if (code == 0 && !file.HiddenName.empty()) {
        if (::renameat(hiddenFolder, ExtractFileName(file.HiddenName).c_str(), folder, name.c_str()) == 0) {
            file.HiddenName.clear();
        } else {
            code = errno;
            if (hiddenFolder != file.Folder) {
                ::unlinkat(hiddenFolder, ExtractFileName(file.HiddenName).c_str(), 0);
                file.HiddenName.clear();
            }
        }
    }
    if (code != 0) {
        DiscardUnnamedFile(file);
        ThrowIo("Cannot create file", finalName, code);
    }
    ForgetWorkName(file.Path);
    ::close(file.Fd);
    ::close(file.Folder);
    file = TUnnamedFile();
}

void DiscardUnnamedFile(TUnnamedFile& file) {
    ForgetWorkName(file.Path);
    if (file.Fd >= 0) ::close(file.Fd);
    if (!file.HiddenName.empty() && file.Folder >= 0)
        ::unlinkat(file.Folder, ExtractFileName(file.HiddenName).c_str(), 0);
    if (file.Folder >= 0) ::close(file.Folder);
    file = TUnnamedFile();
}

bool IsWorkFileNameOf(std::string_view entry, std::string_view finalFileName) {
    // As HiddenSiblingName makes them: "." + the name (or its start and the
    // cut mark) + "." + digits + suffix.
    const auto hex = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    };
    if (entry.size() <= kWorkNameExtra || entry[0] != '.' || !entry.ends_with(kWorkSuffix)) return false;
    const size_t dot = entry.size() - kWorkSuffix.size() - kWorkDigits - 1;
    if (entry[dot] != '.' || !hex(entry.substr(dot + 1, kWorkDigits))) return false;
    const std::string_view name = entry.substr(1, dot - 1);
    if (name == finalFileName) return true;
    // A long name's: its start, then the mark of the whole name.
    if (name.size() < kCutMarkLength) return false;
    const std::string_view start = name.substr(0, name.size() - kCutMarkLength);
    return start.size() < finalFileName.size() && finalFileName.starts_with(start) &&
           name.substr(start.size()) == CutMark(finalFileName);
}

void CopyFileInto(const std::string& fileName, int fd, const TFileId* sameAs) {
    const int from = sameAs ? OpenFollowedFile(fileName, O_RDONLY | O_NONBLOCK, sameAs)
                            : ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) ThrowIo("Cannot open file", fileName, errno);
    // The copy takes the original's permission bits, so a file rewritten
    // through its copy keeps them.
    struct stat original {};
    if (::fstat(from, &original) == 0) (void)::fchmod(fd, original.st_mode & 07777);
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, fd, nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        // Older kernels and some file systems: by hand.
        char buf[65536];
        ssize_t r;
        while ((r = ::read(from, buf, sizeof buf)) != 0) {
            if (r < 0) {
                if (errno == EINTR) continue;
                const int code = errno;
                ::close(from);
                ThrowIo("Unable to read from", fileName, code);
            }
            try {
                WriteAll(fd, std::string_view(buf, static_cast<size_t>(r)), fileName);
            } catch (...) {
                ::close(from);
                throw;
            }
        }
        break;
    }
    ::close(from);
    ::lseek(fd, 0, SEEK_SET);
}

void CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t length,
                   const std::string& fileName) {
    auto in = static_cast<off_t>(fromOffset), out = static_cast<off_t>(toOffset);
    while (length > 0) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, length, 0);
        if (n > 0) {
            length -= static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) ThrowIo("Unable to read from", fileName, EIO);
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            ThrowIo("Unable to write to", fileName, errno);
        // Older kernels and some file systems: by hand.
        char buf[65536];
        while (length > 0) {
            const ssize_t r = ::pread(from, buf, std::min<uint64_t>(length, sizeof buf), in);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) ThrowIo("Unable to read from", fileName, r < 0 ? errno : EIO);
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::pwrite(to, buf + done, static_cast<size_t>(r - done), out);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) ThrowIo("Unable to write to", fileName, errno);
                done += w;
                out += w;
            }
            in += r;
            length -= static_cast<uint64_t>(r);
        }
    }
}

std::string FileNameForMessages(const std::string& path) {
    TWorkNames& names = WorkNames();
    std::lock_guard<std::mutex> lock(names.Lock);
    auto it = names.Names.find(path);
    return it == names.Names.end() ? path : it->second;
}

std::string CreatePrivateTempFolder(std::string_view prefix) {
    std::string path = GetTempFolder();
    path.append(prefix);
    path += "XXXXXX";
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) ThrowIo("Cannot create folder", path, errno);  // mode 0700
    return IncludeTrailingPathDelimiter(buf.data());
}

bool DeleteFolderTree(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return !ec && !DirectoryExists(folder);
}

std::string GetExecutableFileName() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string GetHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return IncludeTrailingPathDelimiter(home);
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return IncludeTrailingPathDelimiter(found->pw_dir);
    return "/";
}

std::string GetConfigFolder() {
    const char* env = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    if (env && env[0] == '/') return IncludeTrailingPathDelimiter(env);
    return GetHomeFolder() + ".config/";
}

std::string GetXdgUserFolder(std::string_view name, std::string_view fallback) {
    std::string home = GetHomeFolder();
    std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::string text;
    try {
        text = ReadFileBytes(GetConfigFolder() + "user-dirs.dirs");
    } catch (const EInOutError&) {
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.compare(0, key.size(), key) != 0) continue;
        // XDG_DOCUMENTS_DIR="$HOME/Documents": a quoted absolute path or one
        // relative to $HOME.
        std::string value = AnsiDequotedStr(line.substr(key.size()), '"');
        if (value.compare(0, 6, "$HOME/") == 0)
            value = home + value.substr(6);
        else if (value == "$HOME")
            value = home;
        else if (value.empty() || value[0] != '/')
            continue;
        return IncludeTrailingPathDelimiter(value);
    }
    return IncludeTrailingPathDelimiter(home + std::string(fallback));
}

std::string GetDocumentsFolder() { return GetXdgUserFolder("DOCUMENTS", "Documents"); }
std::string GetDesktopFolder() { return GetXdgUserFolder("DESKTOP", "Desktop"); }
