#include "dbf/dbe_disk.h"

#include "dbf/dbe_glbl.h"

#include "platform/sys/SysUtils.h"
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
    file_ = TFile();
    closed_ = true;
}

void DVO_DiskFile::ShutdownClose() {
    if (closed_) return;
    ReleaseRegion();
    file_ = TFile();
    closed_ = true;
}

void DVO_DiskFile::ReleaseRegion() {
    if (lockCount_ > 0 && shared_ && file_.IsOpen()) SystemLock(lockOffset_, lockLength_, false);
    lockCount_ = 0;
}

bool DVO_DiskFile::SystemLock(int64_t offset, int64_t length, bool lock) {
    if (!lock) return file_.UnlockRange(offset, length);
    // A read-only descriptor cannot hold a write lock; its read lock still
    // keeps writers out of the region.
    return file_.TryLockRange(offset, length, readWrite_ ? TFileLock::Exclusive : TFileLock::Shared);
}

int64_t DVO_DiskFile::FileSize() {
    try {
        if (!closed_) return static_cast<int64_t>(file_.Size());
    } catch (const EFileError&) {
    }
    RaiseError("Error getting FileSize for file %s", ShownName().c_str());
}

void DVO_DiskFile::Flush() {
    if (!closed_ && readWrite_) {
        try {
            file_.Flush();
        } catch (const EFileError&) {
            RaiseError("Error on Flush for file %s", ShownName().c_str());
        }
    }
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
        if (offset != lockOffset_ || length != lockLength_) RaiseError("Another lock active on file %s", ShownName().c_str());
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
            RaiseError("Error in Unlock of file %s", ShownName().c_str());
        }
    }
    --lockCount_;
}

bool DVO_DiskFile::HasFullAccess() const {
    return readWrite_ && (!shared_ || (lockCount_ > 0 && lockOffset_ == 0 && lockLength_ >= 2147483647));
}

template <class F>
int64_t DVO_DiskFile::Retry(const char* what, int64_t offset, F io) {
    // A network share may refuse a transfer for a moment: try again a few
    // times before giving up.
    for (int attempt = 0;; ++attempt) {
        try {
            return io();
        } catch (const EFileError& e) {
            if (attempt == retryCount_) {
                RaiseError("Error %d in %s of file %s at block %lld. %s", e.Code(), what, ShownName().c_str(),
                           static_cast<long long>(offset), SysErrorMessage(e.Code()).c_str());
            }
        }
        SleepMs(retryIntervalMs_);
    }
}

int64_t DVO_DiskFile::ReadAt(void* buffer, int64_t count, int64_t offset) {
    if (closed_) RaiseError("Error %d in Read of file %s at block %lld", EBADF, ShownName().c_str(),
                            static_cast<long long>(offset));
    int64_t done = Retry("Read", offset, [&] {
        return static_cast<int64_t>(file_.ReadAt(uint64_t(offset), buffer, size_t(count)));
    });
    position_ = offset + done;
    return done;
}

void DVO_DiskFile::WriteAt(const void* buffer, int64_t count, int64_t offset) {
    if (closed_ || !readWrite_) {
        RaiseError("Error %d in Write of file %s at block %lld", EBADF, ShownName().c_str(), static_cast<long long>(offset));
    }
    written_ = false;
    Retry("Write", offset, [&] {
        file_.WriteAt(uint64_t(offset), buffer, size_t(count));
        return int64_t(0);
    });
    written_ = true;
    position_ = offset + count;
}

void DVO_DiskFile::Rename(const std::string& newName) {
    try {
        Close();
    } catch (const Exception&) {
        RaiseError("Error in Close of file %s", ShownName().c_str());
    }
    std::string target = NormalizeName(newName);
    if (std::rename(ShownName().c_str(), target.c_str()) != 0) RaiseError("Error on Rename of file %s", ShownName().c_str());
    fileName_ = target;
    Open();
}

void DVO_DiskFile::Open() {
    if (!closed_) return;
    struct stat st;
    exists_ = ::stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!exists_) RaiseError("File %s could not be found", ShownName().c_str());
    TFile file;
    try {
        file = TFile(fileName_, readWrite_ ? TFileAccess::ReadWrite : TFileAccess::Read);
    } catch (const EFileError&) {
        RaiseError("Access denied to file %s", ShownName().c_str());
    }
    if (!file.TryLock(shared_ ? TFileLock::Shared : TFileLock::Exclusive))
        RaiseError("Access denied to file %s", ShownName().c_str());
    file_ = std::move(file);
    position_ = 0;
    lockCount_ = 0;
    closed_ = false;
    DVobjFileColl::Instance().AddFile(this);
}

void DVO_DiskFile::CreateAndOpen() {
    Close();
    // Truncate only once the exclusive claim holds, so a file another user
    // has open is never emptied under them.
    try {
        TFile file(fileName_, TFileAccess::ReadWrite, {.Disposition = TFileDisposition::OpenAlways});
        if (!file.TryLock(TFileLock::Exclusive)) RaiseError("Could not create file %s", ShownName().c_str());
        file.Truncate(0);
    } catch (const EFileError&) {
        RaiseError("Could not create file %s", ShownName().c_str());
    }
    exists_ = true;
    Open();
}

void DVO_DiskFile::StatusHook(int, int64_t, int64_t) {}

void DVO_DiskFile::Truncate(int64_t size) {
    if (!HasFullAccess()) RaiseError("%s requires full access to file %s", "Truncate", ShownName().c_str());
    try {
        if (!closed_) {
            file_.Truncate(uint64_t(size));
            return;
        }
    } catch (const EFileError&) {
    }
    RaiseError("Error in Truncate of file %s", ShownName().c_str());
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
