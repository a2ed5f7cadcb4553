#pragma once
// Memo files: the text of memo, binary and general fields lives in blocks of
// a memo file beside the table; the record keeps the first block's number.
//   DVobjMemo      dBase III and Clipper ".dbt" (version byte 0x83)
//   DVobjMemo4     dBase IV ".dbt" (0x8B)
//   DVobjFXMemo20  FoxPro ".fpt" (0xF5, and 0x30 with the memo flag)
//
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory. Each worker opens the table
// itself (other handles see its writes through the files' own locks).

#include "dbf/dbe_disk.h"
#include "dbf/dbe_glbl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DVobjMemo : public DVO_DiskFile {
public:
    // Opens the memo file of the table (it must exist) with the table's
    // sharing and access.
    // memoFileName, when given, is used as is instead of the table's name.
    DVobjMemo(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
              const std::string& tableFileName, const std::string& memoFileName = {});

    // The memo object for the table's version byte.
    static std::unique_ptr<DVobjMemo> OpenFor(uint8_t versionByte, bool shared, bool readWrite,
                                              const std::string& key, const std::string& tableFileName,
                                              const std::string& memoFileName = {});
    // ".fpt" for FoxPro versions, ".dbt" otherwise.
    static std::string MemoExtension(uint8_t versionByte);
    // The memo file name a new table gets: the extension's letter case
    // follows the table file's extension, so "t.dbf" pairs with "t.dbt" and
    // "T.DBF" with "T.DBT" on a case-sensitive file system.
    static std::string MemoFileName(const std::string& tableFileName, const std::string& memoExtension);
    // The existing memo file of a table: the name above, then either letter
    // case of the extension, then any file of the folder whose name differs
    // only in the extension's case. Gives the name above when none exists.
    static std::string FindMemoFile(const std::string& tableFileName, const std::string& memoExtension);

    ~DVobjMemo() override;
    void Flush() override;
    void Close() override;

    uint32_t BlockSize() const { return blockSize_; }
    // Length of the memo text at block (0 for block 0).
    int64_t GetSize(uint32_t block);
    // Reads up to size bytes of the memo text at block; size becomes the
    // number read.
    void Read(uint8_t* buffer, uint32_t block, int64_t& size);
    std::string ReadText(uint32_t block);
    // Stores size bytes as the memo replacing the one at block (0 for none);
    // returns the memo's first block, also in block.
    uint32_t Write(const uint8_t* buffer, uint32_t& block, int64_t& size);

    void SetKeys(const std::string& readKey, const std::string& writeKey);
    virtual void SetLockProtocol(TdvLockProtocol protocol);
    // Follows a renamed table: new name, and the base name in a ".dbt" header.
    virtual void RenameForTable(const std::string& newTableFileName);

protected:
    // Where the new memo of `length` text bytes goes; uses oldBlock_ and
    // oldBlocks_.
    virtual uint32_t AllocateBlocks(int64_t length);
    virtual void FreeBlocks(uint32_t block);
    // Writes the end mark after the text at buffer[at].
    virtual void WriteTerminator(uint8_t* buffer, int64_t at);
    // Total length (block header included) from headerBuffer_, or -1 when
    // the format stores none.
    virtual int64_t ReadBlockLength();
    // Bytes before the text in the first block.
    virtual int64_t TextStart(bool writing) const;
    virtual void FillBlockHeader(uint8_t* place, int64_t size);
    // Blocks a memo of `size` text bytes occupies.
    virtual uint32_t BlocksFor(int64_t size, bool writing) const;

    int64_t GetLength(uint32_t block);
    uint32_t ReadHeaderWord(int64_t offset, bool bigEndian);
    void WriteHeaderWord(int64_t offset, uint32_t value, bool bigEndian);
    bool Scrambled() const { return !readKey_.empty(); }
    [[noreturn]] void BadMemo();

    uint8_t versionByte_;
    uint32_t blockSize_ = 512;
    int headerSize_ = 0;
    uint32_t oldBlock_ = 0;
    uint32_t oldBlocks_ = 0;
    std::vector<uint8_t> writeBuffer_;
    uint8_t headerBuffer_[32] = {};
    std::string readKey_;
    std::string writeKey_;
    int64_t lockOffset_ = 1073741824;
    int64_t lockLength_ = 1;

private:
    void LockMemo();
    bool HoldsHead() const { return !IsShared() && IsReadWrite(); }
    void WriteHeldHead();

    // On a file no one else may open, the header's first word (next free
    // block or start of the free chain) is kept here and written when the
    // file is flushed or closed, saving two transfers per memo.
    bool headHeld_ = false;
    bool headDirty_ = false;
    bool headBigEndian_ = false;
    uint32_t headWord_ = 0;
};

class DVobjMemo4 : public DVobjMemo {
public:
    DVobjMemo4(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
               const std::string& tableFileName, const std::string& memoFileName = {});
    void SetLockProtocol(TdvLockProtocol protocol) override;

protected:
    uint32_t AllocateBlocks(int64_t length) override;
    void FreeBlocks(uint32_t block) override;
    void WriteTerminator(uint8_t* buffer, int64_t at) override;
    int64_t ReadBlockLength() override;
    int64_t TextStart(bool) const override { return 8; }
    void FillBlockHeader(uint8_t* place, int64_t size) override;
    uint32_t BlocksFor(int64_t size, bool writing) const override;
};

class DVobjFXMemo20 : public DVobjMemo {
public:
    DVobjFXMemo20(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
                  const std::string& tableFileName, const std::string& memoFileName = {});
    void RenameForTable(const std::string& newTableFileName) override;

protected:
    uint32_t AllocateBlocks(int64_t length) override;
    void WriteTerminator(uint8_t* buffer, int64_t at) override;
    int64_t ReadBlockLength() override;
    int64_t TextStart(bool) const override { return 8; }
    void FillBlockHeader(uint8_t* place, int64_t size) override;
    uint32_t BlocksFor(int64_t size, bool writing) const override;
};

}  // namespace dbf
