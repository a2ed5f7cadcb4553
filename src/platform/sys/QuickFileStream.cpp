#include "platform/sys/QuickFileStream.h"

#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TQuickFileStream::TQuickFileStream(const std::string& fileName, size_t bufferSize, unsigned mode)
    : fileName_(ExpandFileName(fileName)), bufferSize_(bufferSize > 0 ? bufferSize : 1) {
    if (mode == fmCreate) {
        handle_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (handle_ < 0)
            throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + SysErrorMessage(errno));
    } else {
        int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        handle_ = ::open(fileName_.c_str(), access | O_CLOEXEC);
        if (handle_ < 0) throw EFOpenError("Cannot open file \"" + fileName_ + "\". " + SysErrorMessage(errno));
    }
    buffer_ = std::make_unique<char[]>(bufferSize_);
}

TQuickFileStream::~TQuickFileStream() {
    if (handle_ < 0) return;
    try {
        Flush();
    } catch (const EWriteError&) {
        // Nobody can be told from here; Close reports it.
    }
    ::close(handle_);
}

void TQuickFileStream::RaiseWriteError(int code) const {
    throw EWriteError("Unable to write to \"" + fileName_ + "\". " + SysErrorMessage(code));
}

void TQuickFileStream::WriteDirect(const char* data, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(handle_, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseWriteError(errno);
        }
        if (n == 0) RaiseWriteError(ENOSPC);
        data += n;
        count -= static_cast<size_t>(n);
    }
}

void TQuickFileStream::Flush() {
    if (writeCount_ == 0 || handle_ < 0) return;
    size_t done = 0;
    while (done < writeCount_) {
        ssize_t n = ::write(handle_, buffer_.get() + done, writeCount_ - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            int code = n < 0 ? errno : ENOSPC;
            // What did not reach the file stays pending for a later try.
            std::memmove(buffer_.get(), buffer_.get() + done, writeCount_ - done);
            writeCount_ -= done;
            RaiseWriteError(code);
        }
        done += static_cast<size_t>(n);
    }
    writeCount_ = 0;
}

void TQuickFileStream::DiscardReadAhead() {
    // The file is ahead of the caller by the unread bytes: step back, so the
    // next write or seek happens where the caller is.
    if (readPos_ < readCount_) ::lseek(handle_, -static_cast<off_t>(readCount_ - readPos_), SEEK_CUR);
    readCount_ = readPos_ = 0;
}

int64_t TQuickFileStream::Write(const void* data, int64_t count) {
    if (handle_ < 0) RaiseWriteError(EBADF);
    DiscardReadAhead();
    if (count <= 0) return 0;
    size_t n = static_cast<size_t>(count);
    if (n <= bufferSize_ - writeCount_) {
        std::memcpy(buffer_.get() + writeCount_, data, n);
        writeCount_ += n;
        return count;
    }
    Flush();
    if (n < bufferSize_) {
        std::memcpy(buffer_.get(), data, n);
        writeCount_ = n;
    } else {
        WriteDirect(static_cast<const char*>(data), n);
    }
    return count;
}

int64_t TQuickFileStream::Read(void* data, int64_t count) {
    Flush();
    if (count <= 0 || handle_ < 0) return 0;
    char* out = static_cast<char*>(data);
    size_t want = static_cast<size_t>(count);
    size_t held = readCount_ - readPos_;
    if (held >= want) {
        std::memcpy(out, buffer_.get() + readPos_, want);
        readPos_ += want;
        return count;
    }
    std::memcpy(out, buffer_.get() + readPos_, held);
    readCount_ = readPos_ = 0;
    size_t copied = held;
    size_t rest = want - held;
    auto readSome = [&](char* into, size_t size) -> size_t {
        for (;;) {
            ssize_t r = ::read(handle_, into, size);
            if (r >= 0) return static_cast<size_t>(r);
            if (errno != EINTR)
                throw EReadError("Unable to read from \"" + fileName_ + "\". " + SysErrorMessage(errno));
        }
    };
    if (rest < bufferSize_) {
        size_t got = readSome(buffer_.get(), bufferSize_);
        size_t take = std::min(got, rest);
        std::memcpy(out + copied, buffer_.get(), take);
        readCount_ = got;
        readPos_ = take;
        copied += take;
    } else {
        while (rest > 0) {
            size_t got = readSome(out + copied, rest);
            if (got == 0) break;
            copied += got;
            rest -= got;
        }
    }
    return static_cast<int64_t>(copied);
}

int64_t TQuickFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    Flush();
    DiscardReadAhead();
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(handle_, static_cast<off_t>(offset), whence);
    if (pos < 0) RaiseLastOSError("Cannot seek in \"" + fileName_ + "\"");
    return static_cast<int64_t>(pos);
}

void TQuickFileStream::SetSize(int64_t size) {
    Seek(size, soBeginning);
    if (::ftruncate(handle_, static_cast<off_t>(size)) != 0) RaiseLastOSError("Cannot set the size of \"" + fileName_ + "\"");
}

int64_t TQuickFileStream::GetSize() {
    Flush();
    struct stat st;
    if (::fstat(handle_, &st) != 0) RaiseLastOSError("Cannot read the size of \"" + fileName_ + "\"");
    return static_cast<int64_t>(st.st_size);
}

void TQuickFileStream::Close() {
    if (handle_ < 0) return;
    Flush();
    int h = handle_;
    handle_ = -1;
    if (::close(h) != 0) RaiseWriteError(errno);
}
