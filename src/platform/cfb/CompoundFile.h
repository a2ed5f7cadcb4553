#pragma once
// Compound file (structured storage) container: a small file system of
// storages and streams inside one file, as .xls and .doc files use it.
//
// Written files use 512-byte sectors (version 3). Streams below 4096 bytes
// live in the mini stream; larger ones are written straight to their sectors
// as the data arrives, so a big stream is never held twice. The allocation
// tables, the directory and the mini stream are written by Commit, after the
// data sectors; Commit may run more than once.
//
// A file on disk is locked (flock) while its object lives: exclusively
// when written, shared with other readers when read; an open that finds the
// file locked against it fails with ErrorCode::Io.
//
// The reader checks every sector number against the file and bounds every
// chain walk, so a damaged file gives cfb::Error, never a crash or a hang.

#include "platform/sys/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cfb {

enum class ErrorCode {
    Io,               // the operating system refused a read, write or open
    NotCompoundFile,  // no compound-file signature
    BadHeader,        // a header field out of its allowed range
    Truncated,        // a sector lies beyond the end of the file
    BadSector,        // a sector number outside the allocation table
    ChainCycle,       // a sector chain or the directory tree runs in a circle
    ChainTooShort,    // a chain ends before the data it must hold
    BadDirectory,     // a directory entry that cannot be right
    NameTooLong,      // more than 31 UTF-16 code units
    InvalidName,      // empty, or holds one of / \ : !
    DuplicateName,    // the storage already has an element of that name
    ReadOnly,         // writing to a file opened for reading
    SeekOutOfRange,   // a position before 0 or past the end of the stream
    TooLarge,         // beyond what a version-3 file can hold
};

class Error : public Exception {
public:
    Error(ErrorCode code, const std::string& detail);
    ErrorCode Code() const { return code_; }

private:
    ErrorCode code_;
};

class Backing;
class CompoundFile;
struct Entry;

// One stream of the container. Position-based reads and writes; writing past
// the end makes the stream longer.
class Stream {
public:
    const std::string& Name() const;
    uint64_t Size() const;
    uint64_t Position() const { return position_; }
    // Refuses positions before 0 and past the end (ErrorCode::SeekOutOfRange).
    uint64_t Seek(int64_t offset, int origin);  // 0 start, 1 current, 2 end
    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);
    // The whole content, independent of the position.
    std::string ReadAll();

private:
    friend class CompoundFile;
    friend class Storage;
    Stream(CompoundFile& file, Entry& entry) : file_(file), entry_(entry) {}
    CompoundFile& file_;
    Entry& entry_;
    uint64_t position_ = 0;
};

enum class ElementType { Storage, Stream };

// A storage: the root or a nested one. Children keep the order in which they
// were created (written files) or found in the directory tree (read files).
class Storage {
public:
    const std::string& Name() const;
    size_t Count() const;
    ElementType TypeAt(size_t index) const;
    const std::string& NameAt(size_t index) const;
    Stream& StreamAt(size_t index);    // index must name a stream
    Storage& StorageAt(size_t index);  // index must name a storage
    // Exact-case lookup; nullptr when missing or of the other kind.
    Stream* FindStream(std::string_view name);
    Storage* FindStorage(std::string_view name);

    Stream& CreateStream(const std::string& name);
    Storage& CreateStorage(const std::string& name);

private:
    friend class CompoundFile;
    Storage(CompoundFile& file, Entry& entry) : file_(file), entry_(entry) {}
    void CheckNewName(const std::string& name, std::u16string& utf16) const;
    CompoundFile& file_;
    Entry& entry_;
    std::vector<Entry*> children_;
};

class CompoundFile {
public:
    // A new file on disk; an existing one is replaced. The file is complete
    // only after Commit: destroying the object without it leaves the file
    // incomplete.
    static std::unique_ptr<CompoundFile> CreateOnDisk(const std::string& path);
    // A new container in memory; Image() gives its bytes.
    static std::unique_ptr<CompoundFile> CreateInMemory();
    // Read-only access to an existing container.
    static std::unique_ptr<CompoundFile> OpenOnDisk(const std::string& path);
    static std::unique_ptr<CompoundFile> OpenInMemory(std::string bytes);

    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    Storage& Root();
    bool Writable() const { return writable_; }

    // Writes the allocation tables, mini stream and directory. Safe to call
    // again after further writes.
    void Commit();
    // The whole container of an in-memory file after Commit (empty for a
    // file on disk).
    const std::string& Image() const;

private:
    friend class Stream;
    friend class Storage;
    CompoundFile(std::unique_ptr<Backing> backing, bool writable);

    void InitNew();
    void Load();
    void LoadAllocation();
    std::vector<uint32_t> WalkChain(uint32_t start, const std::vector<uint32_t>& table,
                                    uint64_t maxSectors, uint64_t needed, const char* what);
    void LoadDirectory();
    void CheckSector(uint32_t sector, const char* what) const;
    void LoadChildren(Storage& storage, uint32_t child);

    Entry& NewEntry();
    Storage& AdoptStorage(Entry& entry);
    Stream& AdoptStream(Entry& entry);

    // Stream data access.
    size_t ReadAt(Entry& entry, uint64_t pos, void* buffer, size_t count);
    void WriteAt(Entry& entry, uint64_t pos, const void* buffer, size_t count);
    void SpillToSectors(Entry& entry);
    uint32_t NewDataSector(const Entry& entry);
    void ReadSectors(const std::vector<uint32_t>& chain, uint32_t unitShift, uint64_t pos,
                     uint8_t* out, size_t count, bool mini);
    void WriteSectors(const std::vector<uint32_t>& chain, uint64_t pos, const uint8_t* data,
                      size_t count);

    uint64_t SectorOffset(uint32_t sector) const { return uint64_t(sector + 1) << sectorShift_; }

    std::unique_ptr<Backing> backing_;
    bool writable_;
    uint32_t sectorShift_ = 9;
    uint32_t dataSectors_ = 0;  // written files: sectors owned by large streams

    // Read files: allocation tables and the mini stream's sectors.
    uint64_t fileSectors_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint32_t> miniStreamChain_;
    uint64_t miniStreamSize_ = 0;
    std::vector<uint32_t> walkStamp_;
    uint32_t walkGeneration_ = 0;

    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Storage>> storages_;
    std::vector<std::unique_ptr<Stream>> streams_;
    Storage* root_ = nullptr;
};

}  // namespace cfb
