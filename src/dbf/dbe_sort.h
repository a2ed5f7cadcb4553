#pragma once
// The key sorter of the bulk index builds: (key, record number) pairs go into
// a digital tree of byte nodes held in at most 32 fixed blocks; when the
// blocks are full the tree is written out in order as a run of prefix-
// compressed 16 KB pages and starts again. Retrieval merges the runs.
// Threads: a sorter belongs to the one index build that made it.

#include "dbf/dbe_tool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

// A sorted run: 16384-byte pages of entries (type mark, key length L, count n
// of changed bytes, the last n bytes of the key); a zero byte ends a page.
class TdvPageCollection {
public:
    static constexpr size_t kPageBytes = 16384;

    void Write(uint8_t mark, const uint8_t* key, size_t length, size_t changed);
    // Back to the first entry; the current entry is read at once.
    void Rewind();
    // Moves to the next entry; false when the run is exhausted.
    bool Advance();
    bool Exhausted() const { return position_ < 0; }
    const std::vector<uint8_t>& Key() const { return key_; }
    uint8_t Mark() const { return mark_; }
    size_t PageCount() const { return pages_.size(); }

private:
    std::vector<std::unique_ptr<uint8_t[]>> pages_;
    size_t writePos_ = kPageBytes;  // forces a first page
    size_t page_ = 0;
    int64_t position_ = -1;
    std::vector<uint8_t> key_;
    uint8_t mark_ = 0;
};

class TdvSort {
public:
    static constexpr int kMaxKeyLength = 240;
    static constexpr size_t kNodeBytes = 10;
    static constexpr size_t kBlockBytes = 40960;
    static constexpr size_t kNodesPerBlock = kBlockBytes / kNodeBytes;
    static constexpr size_t kMaxBlocks = 32;

    // collation: a 256-byte table or nullptr (none is used here).
    TdvSort(int maxKeyLength, const uint8_t* collation, bool ascending, bool unique);
    virtual ~TdvSort();
    TdvSort(const TdvSort&) = delete;
    TdvSort& operator=(const TdvSort&) = delete;

    // Text (trailing blanks dropped), floating, integer or raw keys.
    void AddKey(const TdvVariant& key, int32_t recNo);
    bool First(TdvVariant& key, int32_t& recNo);
    bool Next(TdvVariant& key, int32_t& recNo);
    // Next, skipping keys equal to the last one returned on a unique sorter.
    bool NextUnique(TdvVariant& key, int32_t& recNo);

    int64_t KeyCount() const { return keyCount_; }
    size_t RunCount() const { return runs_.size(); }
    size_t BlockCount() const { return blocks_.size(); }
    bool Ascending() const { return ascending_; }
    bool Unique() const { return unique_; }

    struct Node;

private:
    Node* At(uint32_t ref) const;
    uint32_t NewNode(uint8_t byte);
    void Insert(const uint8_t* key, size_t length, uint8_t mark);
    void Spill();
    void ResetTree();
    bool Decode(const TdvPageCollection& run, TdvVariant& key, int32_t& recNo) const;

    int maxKeyLength_;
    bool ascending_;
    bool unique_;
    bool accepting_ = true;
    int64_t keyCount_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t currentBlock_ = 0;
    size_t blockFill_ = 0;  // nodes used in the current block
    uint32_t root_ = 0;     // first node of the top level, 0 = empty
    std::vector<std::unique_ptr<TdvPageCollection>> runs_;
    std::vector<uint8_t> lastKey_;
    bool haveLast_ = false;
};

}  // namespace dbf
