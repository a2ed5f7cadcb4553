#pragma once
// TFile: one open file of the operating system, owned (move-only) and closed
// with its owner. It opens and creates files, takes whole-file locks (flock)
// and byte-range locks, reads and writes at a position or sequentially,
// truncates, flushes and renames. Every failure throws EFileError, which names
// the file and carries the system's text and error number, so callers with
// their own error classes can restate it.
//
// Locks are advisory and held by the open file, not by the process: two opens
// of one file exclude each other even within one process, and closing the
// file drops its locks.

#include "platform/sys/Exception.h"
#include "platform/sys/Files.h"

#include <cstddef>
#include <cstdint>
#include <string>

class EFileError : public EInOutError {
public:
    // Message: "<what> "<file name>". <system text>".
    EFileError(const std::string& what, const std::string& fileName, int code);
    const std::string& FileName() const noexcept { return fileName_; }
    // The errno value.
    int Code() const noexcept { return code_; }

private:
    std::string fileName_;
    int code_;
};

// Runs `call` (a TFile operation) and returns its result; when it throws
// EFileError, `restate` is called with it to throw the caller's own error.
template <class Call, class Restate>
decltype(auto) WithFileErrors(Call&& call, Restate&& restate) {
    try {
        return call();
    } catch (const EFileError& e) {
        restate(e);
        throw;
    }
}

enum class TFileAccess { Read, Write, ReadWrite };

enum class TFileDisposition {
    OpenExisting,  // fails when the file is missing
    OpenAlways,    // creates a missing file, keeps the bytes of an existing one
    CreateNew,     // fails when the file exists
    CreateAlways,  // creates the file or empties an existing one
};

enum class TFileLock { Shared, Exclusive };

struct TFileOptions {
    TFileDisposition Disposition = TFileDisposition::OpenExisting;
    // Permissions of a created file, before the umask.
    unsigned Mode = 0666;
    // Refuses to open through a symbolic link as the last part of the name.
    bool NoFollow = false;
    // Opens only that file, the one the name was checked to lead to, as
    // OpenFollowedFile opens it (an existing file only): a link or another
    // file put under the name since is refused.
    const TFileId* SameFileAs = nullptr;
};

class TFile {
public:
    TFile() = default;
    // EFileError "Cannot open file" or, for the creating dispositions,
    // "Cannot create file".
    TFile(const std::string& fileName, TFileAccess access, const TFileOptions& options = {});
    // A new file named like `pattern`, whose last six characters are
    // "XXXXXX" and are replaced to make the name unique; opened for reading
    // and writing, permissions 0600.
    static TFile CreateTemp(const std::string& pattern);

    ~TFile();
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return handle_ >= 0; }
    const std::string& FileName() const { return fileName_; }
    int Handle() const { return handle_; }

    // Whole-file lock, never waiting: false when another open holds a lock
    // that conflicts (or the system refuses the lock).
    bool TryLock(TFileLock kind);
    void Unlock();
    // Byte-range lock on [offset, offset + length), never waiting; false when
    // another open holds a conflicting range. A file opened for reading only
    // can take shared ranges only.
    bool TryLockRange(int64_t offset, int64_t length, TFileLock kind);
    bool UnlockRange(int64_t offset, int64_t length);

    // Reads at the offset until `count` bytes or the end of the file; the
    // number of bytes read. The file position does not move.
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) const;
    // Writes all bytes at the offset (ENOSPC when the system takes none).
    void WriteAt(uint64_t offset, const void* buffer, size_t count);

    // Sequential I/O at the file position. Read returns what one system read
    // gives (0 at the end); WriteSome what one system write takes (never 0);
    // Write loops until every byte is written.
    size_t Read(void* buffer, size_t count);
    size_t WriteSome(const void* buffer, size_t count);
    void Write(const void* buffer, size_t count);
    // The new position; whence is SEEK_SET, SEEK_CUR or SEEK_END.
    int64_t Seek(int64_t offset, int whence);

    uint64_t Size() const;
    void Truncate(uint64_t size);
    // Forces the data (and with `metadata`, also size and times) to disk.
    void Flush(bool metadata = true);
    void SetPermissions(unsigned mode);

    // Moves the file to the new name, replacing a file of that name; the
    // file stays open and takes the new name.
    void Rename(const std::string& newName);
    // Gives the file the new name, which must not exist yet (EFileError with
    // EEXIST), and drops the present one: a complete file appears at once
    // and never replaces another.
    void LinkAs(const std::string& newName);
    // Removes the file's name from its folder; the open file stays usable.
    // False when the system refused.
    bool Unlink() noexcept;

    // Closes the file; EFileError when the system reports a failure (a
    // delayed write error). Closing a closed file does nothing.
    void Close();

private:
    TFile(std::string fileName, int handle) : fileName_(std::move(fileName)), handle_(handle) {}
    [[noreturn]] void Fail(const char* what, int code) const;
    void CheckOpen(const char* what) const;

    std::string fileName_;
    int handle_ = -1;
};
