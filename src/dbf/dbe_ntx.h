#pragma once
// Clipper index files (".ntx"): one tag in 1024-byte pages forming a true
// B-tree (every key stored once; interior items sort between the subtrees on
// either side; places are byte offsets). A tag is built in one pass from the
// key sorter, ascending or descending, unique or not, with an optional FOR
// condition; an open file is read with a bounded walk.

#include "dbf/dbe_disk.h"
#include "dbf/dbe_tool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DVO_dBHandler;

class DVobjNTXFile {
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

    // The stored key text: character keys as given; dates "yyyymmdd"
    // ("00000000" for none); numbers with width length and the decimals,
    // blanks as "0", and for a negative value each digit d replaced by the
    // character 92 - d, so negative keys sort below positive ones and in
    // reverse order of magnitude.
    static std::string NumberKey(double value, int length, int decimals);
    static std::string DateKey(int32_t julian);
    // Items per page for a key length: an even number.
    static int MaxKeysFor(int keyLength) { return 2 * ((1020 / (keyLength + 10) - 1) / 2); }

    // "File %s could not be found" / "Index file %s is corrupted".
    explicit DVobjNTXFile(const std::string& path);
    ~DVobjNTXFile();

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
