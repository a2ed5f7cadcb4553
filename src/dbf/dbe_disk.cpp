#include "dbf/dbe_disk.h"

#include "dbf/dbe_glbl.h"

#include "platform/sys/Utf8.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {

DVO_DiskFile::DVO_DiskFile(const std::string& fileName, bool readWrite, bool shared)
    : fileName_(NormalizeName(fileName)), shared_(shared), readWrite_(readWrite) {
    struct stat st;
    exists_ = ::stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

DVO_DiskFile::~DVO_DiskFile() {
    if (closed_) return;
    ReleaseRegion();
    DVobjFileColl::Instance().RemoveFile(this);
    ::close(handle_);
}

std::string DVO_DiskFile::NormalizeName(const std::string& name) {
    if (name.empty() || name[0] == kPathDelimiter) return name;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

void DVO_DiskFile::Close() {
    if (closed_) return;
    ReleaseRegion();
    DVobjFileColl::Instance().RemoveFile(this);
    ::close(handle_);
    handle_ = -1;
    closed_ = true;
}

void DVO_DiskFile::ShutdownClose() {
    if (closed_) return;
    ReleaseRegion();
    ::close(handle_);
    handle_ = -1;
    closed_ = true;
}

void DVO_DiskFile::ReleaseRegion() {
    if (lockCount_ > 0 && shared_ && handle_ >= 0) SystemLock(lockOffset_, lockLength_, false);
    lockCount_ = 0;
}

bool DVO_DiskFile::SystemLock(int64_t offset, int64_t length, bool lock) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    // A read-only descriptor cannot hold a write lock; its read lock still
    // keeps writers out of the region.
    fl.l_type = static_cast<short>(lock ? (readWrite_ ? F_WRLCK : F_RDLCK) : F_UNLCK);
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    return ::fcntl(handle_, F_OFD_SETLK, &fl) == 0;
}

int64_t DVO_DiskFile::FileSize() {
    struct stat st;
    if (closed_ || ::fstat(handle_, &st) != 0) RaiseError("Error getting FileSize for file %s", fileName_.c_str());
    return st.st_size;
}

void DVO_DiskFile::Flush() {
    if (!closed_ && readWrite_ && ::fsync(handle_) != 0) RaiseError("Error on Flush for file %s", fileName_.c_str());
    written_ = false;
}

void DVO_DiskFile::UnlockAll() {
    if (lockCount_ == 0) return;
    lockCount_ = 1;
    Unlock();
}

bool DVO_DiskFile::LockWholeFile() {
    if (!shared_) return true;
    return LockRegion(0, 2147483647);
}

bool DVO_DiskFile::LockRegion(int64_t offset, int64_t length) {
    if (!shared_) {
        ++lockCount_;
        lockOffset_ = offset;
        lockLength_ = length;
        return true;
    }
    if (lockCount_ > 0) {
        if (offset != lockOffset_ || length != lockLength_) RaiseError("Another lock active on file %s", fileName_.c_str());
        ++lockCount_;
        return true;
    }
    if (closed_ || !SystemLock(offset, length, true)) return false;
    lockOffset_ = offset;
    lockLength_ = length;
    lockCount_ = 1;
    return true;
}

void DVO_DiskFile::Unlock() {
    if (lockCount_ == 0) return;
    if (lockCount_ == 1 && shared_ && !closed_) {
        if (!SystemLock(lockOffset_, lockLength_, false)) {
            RaiseError("Error in Unlock of file %s", fileName_.c_str());
        }
    }
    --lockCount_;
}

bool DVO_DiskFile::HasFullAccess() const {
    return readWrite_ && (!shared_ || (lockCount_ > 0 && lockOffset_ == 0 && lockLength_ >= 2147483647));
}

int64_t DVO_DiskFile::ReadAt(void* buffer, int64_t count, int64_t offset) {
    if (closed_) RaiseError("Error %d in Read of file %s at block %lld", EBADF, fileName_.c_str(),
                            static_cast<long long>(offset));
    int64_t done = 0;
    for (int attempt = 0;; ++attempt) {
        int error = 0;
        done = 0;
        while (done < count) {
            ssize_t n = ::pread(handle_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done), offset + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            if (n == 0) break;
            done += n;
        }
        if (error == 0) break;
        if (attempt == retryCount_) {
            RaiseError("Error %d in Read of file %s at block %lld", error, fileName_.c_str(), static_cast<long long>(offset));
        }
        SleepMs(retryIntervalMs_);
    }
    position_ = offset + done;
    return done;
}

void DVO_DiskFile::WriteAt(const void* buffer, int64_t count, int64_t offset) {
    if (closed_ || !readWrite_) {
        RaiseError("Error %d in Write of file %s at block %lld", EBADF, fileName_.c_str(), static_cast<long long>(offset));
    }
    written_ = false;
    for (int attempt = 0;; ++attempt) {
        int error = 0;
        int64_t done = 0;
        while (done < count) {
            ssize_t n = ::pwrite(handle_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done),
                                 offset + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += n;
        }
        if (error == 0) break;
        if (attempt == retryCount_) {
            RaiseError("Error %d in Write of file %s at block %lld", error, fileName_.c_str(), static_cast<long long>(offset));
        }
        SleepMs(retryIntervalMs_);
    }
    written_ = true;
    position_ = offset + count;
}

void DVO_DiskFile::Rename(const std::string& newName) {
    try {
        Close();
    } catch (const Exception&) {
        RaiseError("Error in Close of file %s", fileName_.c_str());
    }
    std::string target = NormalizeName(newName);
    if (std::rename(fileName_.c_str(), target.c_str()) != 0) RaiseError("Error on Rename of file %s", fileName_.c_str());
    fileName_ = target;
    Open();
}

void DVO_DiskFile::Open() {
    if (!closed_) return;
    struct stat st;
    exists_ = ::stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!exists_) RaiseError("File %s could not be found", fileName_.c_str());
    int fd = ::open(fileName_.c_str(), (readWrite_ ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) RaiseError("Access denied to file %s", fileName_.c_str());
    if (::flock(fd, (shared_ ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        ::close(fd);
        RaiseError("Access denied to file %s", fileName_.c_str());
    }
    handle_ = fd;
    position_ = 0;
    lockCount_ = 0;
    closed_ = false;
    DVobjFileColl::Instance().AddFile(this);
}

void DVO_DiskFile::CreateAndOpen() {
    Close();
    // Truncate only once the exclusive claim holds, so a file another user
    // has open is never emptied under them.
    int fd = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) RaiseError("Could not create file %s", fileName_.c_str());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        RaiseError("Could not create file %s", fileName_.c_str());
    }
    ::close(fd);
    exists_ = true;
    Open();
}

void DVO_DiskFile::StatusHook(int, int64_t, int64_t) {}

void DVO_DiskFile::Truncate(int64_t size) {
    if (!HasFullAccess()) RaiseError("%s requires full access to file %s", "Truncate", fileName_.c_str());
    if (closed_ || ::ftruncate(handle_, size) != 0) RaiseError("Error in Truncate of file %s", fileName_.c_str());
}

DVobjFileColl& DVobjFileColl::Instance() {
    static DVobjFileColl list;
    return list;
}

void DVobjFileColl::AddFile(DVO_DiskFile* file) {
    std::lock_guard<std::mutex> guard(mutex_);
    Add(file);
}

void DVobjFileColl::RemoveFile(DVO_DiskFile* file) {
    std::lock_guard<std::mutex> guard(mutex_);
    Remove(file);
}

size_t DVobjFileColl::OpenCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return Count();
}

void DVobjFileColl::CloseAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (DVO_DiskFile* file : Items()) file->ShutdownClose();
    FreeAll();
}

DVobjFileColl::~DVobjFileColl() { CloseAll(); }

namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int CompareTextLocale(std::string_view a, std::string_view b) {
    int folded = Utf8CompareText(a, b);
    if (folded != 0) return Sign(folded);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = Utf8Next(a, i);
        char32_t y = Utf8Next(b, j);
        if (x != y) {
            std::string sx, sy;
            Utf8Append(sx, x);
            Utf8Append(sy, y);
            bool xLower = Utf8LowerCase(sx) == sx;
            bool yLower = Utf8LowerCase(sy) == sy;
            if (xLower != yLower) return xLower ? -1 : 1;
            return x < y ? -1 : 1;
        }
    }
    return Sign(a.compare(b));
}

int CompareTextLocaleNoCase(std::string_view a, std::string_view b) { return Sign(Utf8CompareText(a, b)); }

int ComparePCharNoCase(const char* a, const char* b) {
    return CompareTextLocaleNoCase(a != nullptr ? a : "", b != nullptr ? b : "");
}

size_t PosText(std::string_view sub, std::string_view s) {
    if (sub.empty()) return 0;
    size_t at = s.find(sub);
    return at == std::string_view::npos ? 0 : at + 1;
}

size_t MatchWildcard(std::string_view pattern, std::string_view text) {
    if (pattern.empty() || text.size() < pattern.size()) return 0;
    bool leadingStar = pattern.front() == '*';
    if (leadingStar) pattern.remove_prefix(1);
    if (pattern.empty()) return 1;
    if (pattern.back() == '*') pattern.remove_suffix(1);
    if (leadingStar) return PosText(pattern, text);
    std::string probe(text);
    for (size_t i = 0; i < pattern.size() && i < probe.size(); ++i) {
        if (pattern[i] == '?') probe[i] = '?';
    }
    return probe.compare(0, pattern.size(), pattern) == 0 ? 1 : 0;
}

std::string LowerLocale(std::string_view s) { return Utf8LowerCase(s); }
std::string UpperLocale(std::string_view s) { return Utf8UpperCase(s); }

namespace {

struct CodePageTables {
    std::array<char, 256> toOem;
    std::array<char, 256> toAnsi;
};

struct CodePageState {
    std::mutex mutex;
    std::string ansi = "CP1252";
    std::string oem = "CP437";
    std::map<std::pair<std::string, std::string>, CodePageTables> tables;
};

CodePageState& State() {
    static CodePageState state;
    return state;
}

std::array<char, 256> BuildTable(const std::string& from, const std::string& to) {
    std::array<char, 256> table;
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        if (b < 128) {
            table[b] = c;
            continue;
        }
        table[b] = '?';
        try {
            std::string text = CodePageToUtf8(std::string_view(&c, 1), from.c_str());
            if (text.empty() || text == "\xEF\xBF\xBD") continue;
            std::string back = Utf8ToCodePage(text, to.c_str());
            if (back.size() == 1) table[b] = back[0];
        } catch (const Exception&) {
        }
    }
    return table;
}

const CodePageTables& CurrentTables() {
    CodePageState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    auto key = std::make_pair(state.ansi, state.oem);
    auto it = state.tables.find(key);
    if (it == state.tables.end()) {
        CodePageTables tables{BuildTable(state.ansi, state.oem), BuildTable(state.oem, state.ansi)};
        it = state.tables.emplace(key, tables).first;
    }
    return it->second;
}

}  // namespace

void SetAnsiOemCodePages(const std::string& ansi, const std::string& oem) {
    CodePageState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.ansi = ansi;
    state.oem = oem;
}

void AnsiToOem(const char* source, char* dest, size_t count) {
    const auto& table = CurrentTables().toOem;
    for (size_t i = 0; i < count; ++i) dest[i] = table[static_cast<unsigned char>(source[i])];
}

void OemToAnsi(const char* source, char* dest, size_t count) {
    const auto& table = CurrentTables().toAnsi;
    for (size_t i = 0; i < count; ++i) dest[i] = table[static_cast<unsigned char>(source[i])];
}

std::string SoundexCode(std::string_view text) {
    std::string upper = Utf8UpperCase(text);
    size_t b = upper.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = upper.find_last_not_of(' ');
    upper = upper.substr(b, e - b + 1);
    if (upper.size() <= 1) return upper;
    static const char* kCodes = "01230120022455012623010202";  // A..Z
    std::string digits;
    char previous = 0;
    for (size_t i = 0; i < upper.size(); ++i) {
        char c = upper[i];
        if (c < 'A' || c > 'Z') continue;
        char d = kCodes[c - 'A'];
        if (d != '0' && d != previous) digits += d;
        previous = d;
    }
    digits += "0000";
    char first = upper[0];
    if (first >= 'A' && first <= 'Z') digits[0] = first;
    else digits.insert(digits.begin(), first);
    return digits.substr(0, 4);
}

std::string WindowsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config != 0) return config;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

void SleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace dbf
