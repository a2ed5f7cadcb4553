#pragma once
// The Excel library's object layer over a compound file: create one on disk
// or in memory, open one from disk and walk its storages and streams. The
// container itself is platform/cfb.

#include "platform/cfb/CompoundFile.h"
#include "platform/sys/Exception.h"
#include "xls/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xls {

enum : uint8_t {
    cfErrCreateDocfile = 0,
    cfErrCreateStream = 1,
    cfErrCreateStorage = 2,
    cfErrOpenDocfile = 3,
    cfErrOpenStream = 4,
    cfErrOpenStorage = 5,
    cfErrSetPosition = 6,
    cfErrCommit = 7,
};

// Message() is the table's text for Code(); Detail() says what the
// container reported, for logs and tests.
class ECFileError : public Exception {
public:
    explicit ECFileError(uint8_t code, std::string detail = {});
    uint8_t Code() const { return code_; }
    const std::string& Detail() const { return detail_; }

private:
    uint8_t code_;
    std::string detail_;
};

class TCFileItem {
public:
    virtual ~TCFileItem() = default;
    const std::string& Name() const { return name_; }
    virtual bool IsStorage() const = 0;

protected:
    explicit TCFileItem(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

class TCFileStream : public TCFileItem, public TStream {
public:
    explicit TCFileStream(cfb::Stream& stream);
    bool IsStorage() const override { return false; }

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    // A refused position (before 0 or past the end) leaves the position as it is.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetSize() override;
    // Raises ECFileError 6 when the stream cannot stand at Position.
    void SetPosition(int64_t position);

    bool WriteWord(uint16_t value);
    bool WriteDWord(uint32_t value);
    bool WriteBuffer(const void* buffer, size_t count);  // false for no buffer
    bool ReadWord(uint16_t& value);
    bool ReadBuffer(void* buffer, size_t count);  // false for no buffer

private:
    cfb::Stream& stream_;
};

class TCFileStorage : public TCFileItem {
public:
    explicit TCFileStorage(std::string name = {}) : TCFileItem(std::move(name)) {}
    bool IsStorage() const override { return true; }

    // Replaces the child items by the elements of Storage, loaded in turn.
    void Open(cfb::Storage& storage);
    // Raises ECFileError 1 for a name the container refuses (more than 31
    // characters, "/", "\", ":" or "!", or one already present).
    TCFileStream& CreateStream(const std::string& name);
    // Exact-case lookup; nullptr when missing.
    TCFileItem* FindItem(const std::string& name) const;
    // Raises ECFileError 7 when the container cannot be written.
    void Commit();

    size_t Count() const { return items_.size(); }
    TCFileItem& Items(size_t index) const { return *items_.at(index); }

private:
    cfb::Storage* storage_ = nullptr;
    cfb::CompoundFile* file_ = nullptr;
    std::vector<std::unique_ptr<TCFileItem>> items_;
    friend class TCFile;
};

class TCFile {
public:
    enum TMode { cfCreate = 0, cfOpen = 1, cfMemory = 2 };

    // cfCreate: a new file on disk, replacing any (ECFileError 0 on failure);
    // cfOpen: an existing file, read-only, whole tree loaded (ECFileError 3);
    // cfMemory: a new container in memory, FileName unused (ECFileError 0).
    TCFile(int mode, const std::string& fileName);
    // A copy of Stream's content, opened read-only (ECFileError 0 on failure).
    static std::unique_ptr<TCFile> CreateFromStream(TStream& stream);
    // A file on disk is complete once its root is committed
    // (Root().Commit()); destruction alone leaves it incomplete.
    ~TCFile();

    const std::string& FileName() const { return fileName_; }
    TCFileStorage& Root() { return root_; }

    // In-memory files only: commits and copies the whole container into
    // Stream from its current position.
    void SaveToStream(TStream& stream);

private:
    TCFile() = default;
    void LoadTree();

    std::string fileName_;
    int mode_ = cfOpen;
    std::unique_ptr<cfb::CompoundFile> file_;
    TCFileStorage root_{"Root Entry"};
};

}  // namespace xls
