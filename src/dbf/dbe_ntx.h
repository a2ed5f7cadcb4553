#pragma once
// Clipper index files (".ntx"): one tag in 1024-byte pages forming a true
// B-tree (every key stored once; interior items sort between the subtrees on
// either side; places are byte offsets). A tag is built in one pass from the
// key sorter, ascending or descending, unique or not, with an optional FOR
// condition; an open file is read with a bounded walk.
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory (see dbe_dbsy.h).

#include "dbf/dbe_disk.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_tool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DVO_dBHandler;

class DVobjNTXTag;

// An open NTX file of a table: one tag kept in step with the table's writes;
// the header's update counter tells other processes that the tree changed.
class DVobjNTXFile : public DVobjIndexFile {
public:
    static constexpr int kPageBytes = 1024;
    static constexpr int kMaxLevels = 32;
    static constexpr int kMaxKeyLength = 240;

    struct Definition {
        std::string KeyExpr;
        std::string ForExpr;
        bool Ascending = true;
        bool Unique = false;
    };

    // Builds the file at path over every record of the table whose FOR
    // condition holds; an existing file is replaced. Answers the keys written.
    static int64_t Build(DVO_dBHandler& table, const std::string& path, const Definition& definition);
    static int64_t BuildInto(DVO_dBHandler& table, const IndexBlockWriter& write, const std::string& name,
                             const Definition& definition, int32_t& nextFree);

    // The stored key text: character keys as given; dates "yyyymmdd"
    // ("00000000" for none); numbers with width length and the decimals,
    // blanks as "0", and for a negative value each digit d replaced by the
    // character 92 - d, so negative keys sort below positive ones and in
    // reverse order of magnitude.
    static std::string NumberKey(double value, int length, int decimals);
    static std::string DateKey(int32_t julian);
    // Items per page for a key length: an even number.
    static int MaxKeysFor(int keyLength) { return 2 * ((1020 / (keyLength + 10) - 1) / 2); }

    DVobjNTXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                 const std::string& fileName);
    ~DVobjNTXFile() override;

    bool AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr, bool ascending,
                bool unique) override;
    int32_t AllocPage() override;
    void ResetAllocator() override;
    int64_t PlaceOffset(int64_t place) const override { return place; }
    void Reindex() override;
    void ResetFile() override;
    bool ChangedByOther() override;
    bool UpdateAllTags(DVO_dBHandler& table, int32_t recNo, bool newRecord) override;
    uint16_t UpdateCounter() const { return counter_; }
    void SetUpdateCounter(uint16_t value) { counter_ = value; }

private:
    uint16_t counter_ = 1;
};

class DVobjNTXTag : public DVobjIndexTag {
public:
    DVobjNTXTag(DVobjNTXFile& file, std::string name);
    void HeaderRead();
    void WriteHeader() override;
    std::string StoredKey(const TdvExpValue& value) const override;
    std::string SearchKey(const std::string& text) const override;
    int Decimals() const { return decimals_; }
    void SetRoot(int32_t offset) { rootPage_ = offset; }

protected:
    void ReadPage(int32_t page, DVobjIndexKey& out) override;
    void WritePage(const DVobjIndexKey& page) override;
    int32_t ReadRootPage() override;

private:
    uint16_t signature_ = 6;
};

// A read-only walk over an NTX file without a table.
class DVobjNTXReader {
public:
    static constexpr int kPageBytes = 1024;
    static constexpr int kMaxLevels = 32;
    static constexpr int kMaxKeyLength = 240;

    // "File %s could not be found" / "Index file %s is corrupted".
    explicit DVobjNTXReader(const std::string& path);
    ~DVobjNTXReader();

    int KeyLength() const { return keyLength_; }
    int Decimals() const { return decimals_; }
    int MaxKeys() const { return maxKeys_; }
    int EntrySize() const { return entrySize_; }
    bool Unique() const { return unique_; }
    bool Descending() const { return descending_; }
    uint16_t UpdateCounter() const { return counter_; }
    const std::string& KeyExpr() const { return keyExpr_; }
    const std::string& ForExpr() const { return forExpr_; }
    int32_t RootOffset() const { return root_; }

    // key: in stored form (see NumberKey, DateKey). Positions on the first
    // key in tag order not before it; answers its record number when it
    // equals the sought key (with exact off, over the sought key's length),
    // else 0.
    int32_t Find(const std::string& key, bool exact);
    bool First();
    bool Next();
    bool Eof() const { return eof_; }
    int32_t RecNo() const { return recNo_; }
    // The current key without trailing blanks.
    const std::string& Key() const { return key_; }

private:
    struct Frame {
        int32_t offset = 0;
        int count = 0;
        int index = 0;
        bool interior = false;
        bool descended = false;
        std::vector<uint8_t> bytes;
    };
    [[noreturn]] void Corrupt() const;
    void Push(int32_t offset);
    const uint8_t* Item(const Frame& f, int slot) const;
    bool Settle();
    int Compare(const Frame& f, int slot, const std::string& key, bool exact) const;

    std::string path_;
    std::unique_ptr<DVO_DiskFile> file_;
    int64_t size_ = 0;
    int32_t root_ = 0;
    uint16_t counter_ = 0;
    int keyLength_ = 0;
    int decimals_ = 0;
    int maxKeys_ = 0;
    int entrySize_ = 0;
    bool unique_ = false;
    bool descending_ = false;
    std::string keyExpr_;
    std::string forExpr_;
    std::vector<Frame> stack_;
    int64_t loads_ = 0;
    bool eof_ = true;
    int32_t recNo_ = 0;
    std::string key_;
};

}  // namespace dbf
