#include "platform/sys/File.h"

#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Threads.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

EFileError::EFileError(const std::string& what, const std::string& fileName, int code)
    : EInOutError(what + " \"" + FileNameForMessages(fileName) + "\". " + SysErrorMessage(code)),
      fileName_(fileName),
      code_(code) {}

TFile::TFile(const std::string& fileName, TFileAccess access, const TFileOptions& options) : fileName_(fileName) {
    int flags = access == TFileAccess::Read ? O_RDONLY : access == TFileAccess::Write ? O_WRONLY : O_RDWR;
    flags |= O_CLOEXEC;
    if (options.NoFollow) flags |= O_NOFOLLOW;
    switch (options.Disposition) {
    case TFileDisposition::OpenExisting: break;
    case TFileDisposition::OpenAlways: flags |= O_CREAT; break;
    case TFileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case TFileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    }
    do {
        handle_ = options.SameFileAs ? OpenFollowedFile(fileName_, flags, options.SameFileAs)
                                     : ::open(fileName_.c_str(), flags, options.Mode);
    } while (handle_ < 0 && errno == EINTR);
    if (handle_ < 0)
        Fail(options.Disposition == TFileDisposition::OpenExisting ? "Cannot open file" : "Cannot create file", errno);
}

TFile TFile::CreateTemp(const std::string& pattern) {
    std::string name = pattern;
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw EFileError("Cannot create file", pattern, errno);
    return TFile(std::move(name), fd);
}

TFile::~TFile() {
    if (handle_ >= 0) ::close(handle_);
}

TFile::TFile(TFile&& other) noexcept
    : fileName_(std::move(other.fileName_)), handle_(std::exchange(other.handle_, -1)) {}

TFile& TFile::operator=(TFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        fileName_ = std::move(other.fileName_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

void TFile::Fail(const char* what, int code) const { throw EFileError(what, fileName_, code); }

void TFile::CheckOpen(const char* what) const {
    if (handle_ < 0) Fail(what, EBADF);
}

bool TFile::TryLock(TFileLock kind) {
    if (handle_ < 0) return false;
    return LockWholeFile(handle_, (kind == TFileLock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
}

void TFile::Unlock() {
    if (handle_ >= 0) LockWholeFile(handle_, LOCK_UN);
}

namespace {

bool SetRangeLock(int handle, int64_t offset, int64_t length, short type) {
    if (handle < 0) return false;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    return ::fcntl(handle, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

bool TFile::TryLockRange(int64_t offset, int64_t length, TFileLock kind) {
    return SetRangeLock(handle_, offset, length, kind == TFileLock::Shared ? F_RDLCK : F_WRLCK);
}

bool TFile::UnlockRange(int64_t offset, int64_t length) { return SetRangeLock(handle_, offset, length, F_UNLCK); }

size_t TFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
    CheckOpen("Cannot read file");
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(handle_, p + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("Cannot read file", errno);
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

void TFile::WriteAt(uint64_t offset, const void* buffer, size_t count) {
    CheckOpen("Cannot write file");
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(handle_, p + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("Cannot write file", errno);
        if (n == 0) Fail("Cannot write file", ENOSPC);
        done += size_t(n);
    }
}

size_t TFile::Read(void* buffer, size_t count) {
    CheckOpen("Cannot read file");
    for (;;) {
        ssize_t n = ::read(handle_, buffer, count);
        if (n >= 0) return size_t(n);
        if (errno != EINTR) Fail("Cannot read file", errno);
    }
}

size_t TFile::WriteSome(const void* buffer, size_t count) {
    CheckOpen("Cannot write file");
    if (count == 0) return 0;
    for (;;) {
        ssize_t n = ::write(handle_, buffer, count);
        if (n > 0) return size_t(n);
        if (n == 0) Fail("Cannot write file", ENOSPC);
        if (errno != EINTR) Fail("Cannot write file", errno);
    }
}

void TFile::Write(const void* buffer, size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        size_t n = WriteSome(p, count);
        p += n;
        count -= n;
    }
}

int64_t TFile::Seek(int64_t offset, int whence) {
    CheckOpen("Cannot seek in file");
    off_t pos = ::lseek(handle_, off_t(offset), whence);
    if (pos < 0) Fail("Cannot seek in file", errno);
    return int64_t(pos);
}

uint64_t TFile::Size() const {
    CheckOpen("Cannot read the size of file");
    struct stat st;
    if (::fstat(handle_, &st) != 0) Fail("Cannot read the size of file", errno);
    return uint64_t(st.st_size);
}

void TFile::Truncate(uint64_t size) {
    CheckOpen("Cannot set the size of file");
    if (::ftruncate(handle_, off_t(size)) != 0) Fail("Cannot set the size of file", errno);
}

void TFile::Flush(bool metadata) {
    CheckOpen("Cannot flush file");
    if ((metadata ? ::fsync(handle_) : ::fdatasync(handle_)) != 0) Fail("Cannot flush file", errno);
}

void TFile::SetPermissions(unsigned mode) {
    CheckOpen("Cannot set the permissions of file");
    if (::fchmod(handle_, mode) != 0) Fail("Cannot set the permissions of file", errno);
}

void TFile::Rename(const std::string& newName) {
    if (::rename(fileName_.c_str(), newName.c_str()) != 0) Fail("Cannot rename file", errno);
    fileName_ = newName;
}

void TFile::LinkAs(const std::string& newName) {
    if (::link(fileName_.c_str(), newName.c_str()) != 0) Fail("Cannot rename file", errno);
    ::unlink(fileName_.c_str());
    fileName_ = newName;
}

bool TFile::Unlink() noexcept { return ::unlink(fileName_.c_str()) == 0; }

void TFile::Close() {
    if (handle_ < 0) return;
    // The descriptor is gone whatever close says; never close it twice.
    if (::close(std::exchange(handle_, -1)) != 0 && errno != EINTR) Fail("Cannot close file", errno);
}
