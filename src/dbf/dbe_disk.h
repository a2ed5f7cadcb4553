#pragma once
// The file object under every table, memo and index file of the engine, the
// process-wide list of open files and the system routines the engine uses.

#include "dbf/dbe_tool.h"
#include "platform/sys/File.h"
#include "platform/sys/Files.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace dbf {

// A table, memo or index file. Sharing follows the Windows model the files
// were made for: an unshared open is exclusive (flock LOCK_EX), a shared one
// admits other shared users (LOCK_SH). Region locks are open-file-description
// locks (F_OFD_SETLK), so two handles of one process exclude each other just
// as two processes do.
class DVO_DiskFile {
public:
    DVO_DiskFile(const std::string& fileName, bool readWrite, bool shared);
    virtual ~DVO_DiskFile();
    DVO_DiskFile(const DVO_DiskFile&) = delete;
    DVO_DiskFile& operator=(const DVO_DiskFile&) = delete;

    virtual void Close();
    virtual int64_t FileSize();
    virtual void Flush();
    virtual void UnlockAll();
    virtual bool LockWholeFile();
    virtual bool LockRegion(int64_t offset, int64_t length);
    // Bytes read; fewer than count at the end of the file.
    virtual int64_t ReadAt(void* buffer, int64_t count, int64_t offset);
    virtual void Rename(const std::string& newName);
    virtual void Open();
    virtual void CreateAndOpen();
    virtual void StatusHook(int code, int64_t value, int64_t total);
    virtual void Truncate(int64_t size);
    virtual void Unlock();
    virtual void WriteAt(const void* buffer, int64_t count, int64_t offset);

    bool HasFullAccess() const;
    // Counts a lock without taking one (a table locked as a whole).
    void CountLock() { ++lockCount_; }

    const std::string& FileName() const { return fileName_; }
    // The name messages give: a work file's final name (FileNameForMessages).
    std::string ShownName() const { return FileNameForMessages(fileName_); }
    bool IsShared() const { return shared_; }
    bool IsReadWrite() const { return readWrite_; }
    bool Exists() const { return exists_; }
    bool IsClosed() const { return closed_; }
    int64_t Position() const { return position_; }
    int LockCount() const { return lockCount_; }
    bool Written() const { return written_; }

    // Name rule: absolute names stay as given, relative ones are expanded
    // against the current folder.
    static std::string NormalizeName(const std::string& name);

protected:
    // Releases a held region and closes the handle without touching the
    // open-file list (shutdown).
    void ShutdownClose();
    friend class DVobjFileColl;

    int LockTimeoutMs() const { return lockTimeoutMs_; }
    int RetryIntervalMs() const { return retryIntervalMs_; }

private:
    void ReleaseRegion();
    bool SystemLock(int64_t offset, int64_t length, bool lock);
    // Runs a read or write, retried after a pause when the system refuses.
    template <class F>
    int64_t Retry(const char* what, int64_t offset, F io);

    std::string fileName_;
    bool shared_;
    bool readWrite_;
    bool exists_ = false;
    TFile file_;
    bool closed_ = true;
    int64_t position_ = 0;
    int lockCount_ = 0;
    int64_t lockOffset_ = 0;
    int64_t lockLength_ = 0;
    bool written_ = false;
    int lockTimeoutMs_ = 5000;
    int retryIntervalMs_ = 50;
    int retryCount_ = 3;
};

// Every open disk file of the process; it does not own them. Several export
// workers open and close tables at once, so the list is guarded.
class DVobjFileColl : public TdvCollection<DVO_DiskFile> {
public:
    static DVobjFileColl& Instance();
    void AddFile(DVO_DiskFile* file);
    void RemoveFile(DVO_DiskFile* file);
    size_t OpenCount();
    // Unlocks and closes every file still open (process end).
    void CloseAll();
    ~DVobjFileColl() override;

protected:
    void FreeItem(DVO_DiskFile*) override {}

private:
    DVobjFileColl() = default;
    std::mutex mutex_;
};

// Locale comparison. The rule is fixed and independent of the process locale:
// texts compare by their lower-cased code points; when those agree,
// CompareTextLocale puts a lower-case letter before its upper-case form (at
// the first such difference) and then falls back to the bytes. Results are
// -1, 0 or 1.
int CompareTextLocale(std::string_view a, std::string_view b);
int CompareTextLocaleNoCase(std::string_view a, std::string_view b);
int ComparePCharNoCase(const char* a, const char* b);
// 1-based byte position of sub in s, 0 when absent.
size_t PosText(std::string_view sub, std::string_view s);
size_t MatchWildcard(std::string_view pattern, std::string_view text);
std::string LowerLocale(std::string_view s);
std::string UpperLocale(std::string_view s);
// Byte translation between the ANSI and the OEM code page (Windows-1252 and
// code page 437 unless set otherwise). The 256-byte tables are built once per
// code-page pair with iconv; bytes without a counterpart become '?'.
void SetAnsiOemCodePages(const std::string& ansi, const std::string& oem);
void AnsiToOem(const char* source, char* dest, size_t count);
void OemToAnsi(const char* source, char* dest, size_t count);
std::string SoundexCode(std::string_view text);
// The folder that stands for the Windows folder: $XDG_CONFIG_HOME, else
// ~/.config.
std::string WindowsFolder();
void SleepMs(int milliseconds);

}  // namespace dbf
