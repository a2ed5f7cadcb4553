/*
 * Buffers file input and output through one block of memory that serves a single direction at a
 * time. Read, Seek and GetSize write out pending bytes first, while Write and Seek give unread
 * bytes back by moving the file offset, so the file stands where the caller is before the
 * direction changes. Pending writes lie at the buffer's start up to writeCount_; unread bytes lie
 * between readPos_ and readCount_. Errors of the file layer arrive as EFileError and leave as the
 * stream error classes or EOSError.
 */
#include "platform/sys/QuickFileStream.h"

#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFile OpenStreamFile(const std::string& fileName, unsigned mode) {
    try {
        // Compared whole, before any masking: the low two bits of fmCreate are 3, which the choice
        // below would turn into read access.
        if (mode == fmCreate)
            return TFile(fileName, TFileAccess::ReadWrite, {.Disposition = TFileDisposition::CreateAlways});
        TFileAccess access = (mode & 3) == fmOpenWrite       ? TFileAccess::Write
                             : (mode & 3) == fmOpenReadWrite ? TFileAccess::ReadWrite
                                                             : TFileAccess::Read;
        return TFile(fileName, access);
    } catch (const EFileError& e) {
        // Same text, in the stream's own error classes.
        if (mode == fmCreate) throw EFCreateError(e.Message());
        throw EFOpenError(e.Message());
    }
}

// Runs a file call, restating its failure as EOSError "<what> "<file>": <text>".
template <class F>
decltype(auto) OsCall(const char* what, const std::string& fileName, F call) {
    return WithFileErrors(call, [&](const EFileError& e) {
        throw EOSError(std::string(what) + " \"" + FileNameForMessages(fileName) + "\": " + SysErrorMessage(e.Code()),
                       e.Code());
    });
}

}  // namespace

// A size of 0 becomes 1, so the buffer exists and the size comparisons in Read and Write need no
// special case.
TQuickFileStream::TQuickFileStream(const std::string& fileName, size_t bufferSize, unsigned mode)
    : fileName_(ExpandFileName(fileName)), bufferSize_(bufferSize > 0 ? bufferSize : 1) {
    file_ = OpenStreamFile(fileName_, mode);
    buffer_ = std::make_unique<char[]>(bufferSize_);
}

TQuickFileStream::~TQuickFileStream() {
    if (!file_.IsOpen()) return;
    try {
        Flush();
    } catch (const EWriteError&) {
        // Nobody can be told from here; Close reports it.
    }
}

void TQuickFileStream::RaiseWriteError(int code) const {
    throw EWriteError("Unable to write to \"" + FileNameForMessages(fileName_) + "\". " + SysErrorMessage(code));
}

void TQuickFileStream::WriteDirect(const char* data, size_t count) {
    try {
        file_.Write(data, count);
    } catch (const EFileError& e) {
        RaiseWriteError(e.Code());
    }
}

void TQuickFileStream::Flush() {
    if (writeCount_ == 0 || !file_.IsOpen()) return;
    size_t done = 0;
    // WriteSome may take less than it is offered, so the loop goes on from the first byte not yet
    // taken.
    while (done < writeCount_) {
        try {
            done += file_.WriteSome(buffer_.get() + done, writeCount_ - done);
        } catch (const EFileError& e) {
            // What did not reach the file stays pending for a later try.
            std::memmove(buffer_.get(), buffer_.get() + done, writeCount_ - done);
            // With 10 bytes pending and 4 written before the error, the other 6 now start the
            // buffer and the count is 6, so a retry repeats nothing.
            writeCount_ -= done;
            RaiseWriteError(e.Code());
        }
    }
    writeCount_ = 0;
}

// With 100 bytes read ahead and 30 handed out, the file offset goes back by 70.
void TQuickFileStream::DiscardReadAhead() {
    // The file is ahead of the caller by the unread bytes: step back, so the
    // next write or seek happens where the caller is.
    if (readPos_ < readCount_) ::lseek(file_.Handle(), -static_cast<off_t>(readCount_ - readPos_), SEEK_CUR);
    readCount_ = readPos_ = 0;
}

int64_t TQuickFileStream::Write(const void* data, int64_t count) {
    if (!file_.IsOpen()) RaiseWriteError(EBADF);
    DiscardReadAhead();
    if (count <= 0) return 0;
    size_t n = static_cast<size_t>(count);
    // writeCount_ never exceeds bufferSize_, so this difference cannot wrap. With a buffer of 8
    // holding 6, a write of 2 still fits, while one of 3 flushes first and then starts the buffer
    // afresh.
    if (n <= bufferSize_ - writeCount_) {
        std::memcpy(buffer_.get() + writeCount_, data, n);
        writeCount_ += n;
        return count;
    }
    // Older bytes must reach the file before a large block that bypasses the buffer, or the two
    // would land in the wrong order.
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
    if (count <= 0 || !file_.IsOpen()) return 0;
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
        try {
            return file_.Read(into, size);
        } catch (const EFileError& e) {
            throw EReadError("Unable to read from \"" + FileNameForMessages(fileName_) + "\". " + SysErrorMessage(e.Code()));
        }
    };
    // A short remainder refills the whole buffer and keeps the surplus. With a buffer of 8, 3
    // bytes unread and 5 wanted, the 3 are copied, up to 8 are read, 2 of them complete the
    // request and up to 6 stay for the next one.
    if (rest < bufferSize_) {
        size_t got = readSome(buffer_.get(), bufferSize_);
        size_t take = std::min(got, rest);
        std::memcpy(out + copied, buffer_.get(), take);
        readCount_ = got;
        readPos_ = take;
        copied += take;
    } else {
        // A remainder of at least the buffer's size goes straight into the caller's memory, until
        // it is complete or a read of 0 bytes marks the end of the file.
        while (rest > 0) {
            size_t got = readSome(out + copied, rest);
            if (got == 0) break;
            copied += got;
            rest -= got;
        }
    }
    return static_cast<int64_t>(copied);
}

// The read-ahead must go before a seek relative to the current position, which would otherwise
// count from the end of the buffered block instead of from the caller's position.
int64_t TQuickFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    Flush();
    DiscardReadAhead();
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return OsCall("Cannot seek in", fileName_, [&] { return file_.Seek(offset, whence); });
}

void TQuickFileStream::SetSize(int64_t size) {
    Seek(size, soBeginning);
    OsCall("Cannot set the size of", fileName_, [&] { file_.Truncate(static_cast<uint64_t>(size)); });
}

// Pending bytes are written first so that they count. Read-ahead may stay, as the size does not
// depend on the file offset.
int64_t TQuickFileStream::GetSize() {
    Flush();
    return OsCall("Cannot read the size of", fileName_, [&] { return static_cast<int64_t>(file_.Size()); });
}

// When Flush throws, the file is still open and the unwritten bytes are still pending, so Close
// can be called again. After a successful Close a further call does nothing.
void TQuickFileStream::Close() {
    if (!file_.IsOpen()) return;
    Flush();
    try {
        file_.Close();
    } catch (const EFileError& e) {
        RaiseWriteError(e.Code());
    }
}
