#pragma once
// TQuickFileStream: the output file stream of the flat-file writers. One
// memory buffer of the caller's size collects small writes, which reach the
// file in large blocks; sequential reads are served from the same buffer. The
// buffer holds either pending writes or read-ahead, never both.
//
// Call Close (or Flush) to learn whether the last bytes reached the disk: the
// destructor writes them too but cannot report a failure.

#include "platform/sys/File.h"
#include "platform/sys/Stream.h"

#include <memory>
#include <string>

// Open modes: fmCreate creates or replaces the file for reading and writing;
// the others open an existing file. Sharing flags are accepted and ignored
// (files are not locked against other programs here).
constexpr unsigned fmCreate = 0xFFFF;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
constexpr unsigned fmShareExclusive = 0x0010;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyNone = 0x0040;

class TQuickFileStream final : public TStream {
public:
    // The name is expanded to a full path. Failures: EFCreateError
    // "Cannot create file "<name>". <system text>" or EFOpenError
    // "Cannot open file "<name>". <system text>".
    TQuickFileStream(const std::string& fileName, size_t bufferSize, unsigned mode);
    ~TQuickFileStream() override;
    TQuickFileStream(const TQuickFileStream&) = delete;
    TQuickFileStream& operator=(const TQuickFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    // Copies into the buffer when the data fits; a block of at least the
    // buffer's size goes straight to the file. EWriteError
    // "Unable to write to "<name>". <system text>" on failure; bytes that
    // could not be written stay pending.
    int64_t Write(const void* buffer, int64_t count) override;
    // Positions are those the caller sees: unread read-ahead is given back
    // to the file first.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Cuts or extends the file and moves to its new end. EOSError on failure.
    void SetSize(int64_t size) override;
    int64_t GetSize() override;

    // Writes the pending bytes to the file.
    void Flush();
    // Flush, then close the file; the stream is unusable afterwards.
    void Close();

    const std::string& FileName() const { return fileName_; }
    int Handle() const { return file_.Handle(); }
    size_t BufferSize() const { return bufferSize_; }
    size_t WriteCount() const { return writeCount_; }

private:
    void WriteDirect(const char* data, size_t count);
    void DiscardReadAhead();
    [[noreturn]] void RaiseWriteError(int code) const;

    std::string fileName_;
    TFile file_;
    std::unique_ptr<char[]> buffer_;
    size_t bufferSize_;
    size_t writeCount_ = 0;
    size_t readCount_ = 0;
    size_t readPos_ = 0;
};
