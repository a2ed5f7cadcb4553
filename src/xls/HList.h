#pragma once
// Hash tables that hold 32-bit values (list positions) and ask their owner
// for a value's key whenever they need it. Keys are byte strings compared
// exactly. A bucket keeps its values in order of addition, so the value added
// first wins when a key was added twice.
//
// The bucket count given at creation is the starting size: a table doubles
// its buckets when it holds more than four values per bucket on average, so
// a sheet with a million cells stays fast. Lookups give the same answers at
// any size.

#include "platform/sys/Exception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// A position outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

enum : uint8_t { hkCrc32 = 0, hkAdditive = 1, hkCrc32Small = 2 };

class TCustomHashTable {
public:
    // Returns the key of Value: a view of the owner's own bytes, or of
    // Scratch after filling it (the table reuses Scratch between calls).
    using TGetKeyEvent = std::function<std::string_view(uint32_t value, std::string& scratch)>;

    // Size 0 is refused ("Bad hash table size !"). Kind 0 and 2 hash with
    // CRC-32, kind 1 adds the key's bytes.
    TCustomHashTable(uint32_t size, TGetKeyEvent onGetKey, uint8_t kind);
    virtual ~TCustomHashTable() = default;

    // The first value whose key equals Key, with Found() set; 0 with Found()
    // clear when none does.
    virtual uint32_t Find(std::string_view key);
    // Key stays empty without a key getter.
    virtual void GetKey(uint32_t value, std::string& key);
    // No check for a value or key already present.
    virtual void Add(uint32_t value);
    // Removes the first occurrence of Value from the bucket of its key.
    virtual void Remove(uint32_t value);
    void Clear();

    bool Found() const { return found_; }
    uint32_t Size() const { return uint32_t(buckets_.size()); }
    uint8_t Kind() const { return kind_; }
    // The bucket of a key at the current size.
    uint32_t BucketOf(std::string_view key) const;

private:
    void Grow();

    std::vector<std::vector<uint32_t>> buckets_;
    TGetKeyEvent onGetKey_;
    uint8_t kind_;
    bool found_ = false;
    size_t count_ = 0;
    std::string_view KeyOf(uint32_t value);

    std::string scratch_;  // reused for every key-getter call
};

class THashTable : public TCustomHashTable {
public:
    using TCustomHashTable::TCustomHashTable;
};

// A list of item references (not owned) found by key; the key getter
// receives the item itself. Its table holds positions in the list.
template <typename T>
class THashedList {
public:
    using TItemKeyEvent = std::function<std::string_view(const T* item, std::string& scratch)>;

    THashedList(uint32_t size, TItemKeyEvent onGetKey, uint8_t kind)
        : onItemKey_(std::move(onGetKey)),
          table_(size, [this](uint32_t position, std::string& scratch) {
              return onItemKey_(items_[position], scratch);
          }, kind) {}
    THashedList(const THashedList&) = delete;
    THashedList& operator=(const THashedList&) = delete;

    void Add(T* item) {
        items_.push_back(item);
        table_.Add(uint32_t(items_.size() - 1));
    }
    // The item whose key equals Key, or nullptr.
    T* Find(std::string_view key) {
        uint32_t position = table_.Find(key);
        return table_.Found() ? items_[position] : nullptr;
    }
    // A stored position 0 and a miss differ only by Found().
    int IndexOf(std::string_view key) {
        uint32_t position = table_.Find(key);
        return table_.Found() ? int(position) : -1;
    }
    bool Found() const { return table_.Found(); }
    // Takes a position out of its bucket; the item stays in the list.
    void Remove(uint32_t position) { table_.Remove(position); }
    int Count() const { return int(items_.size()); }
    T* Items(int position) const {
        if (position < 0 || size_t(position) >= items_.size())
            throw EListError("List index out of bounds (" + std::to_string(position) + ")");
        return items_[size_t(position)];
    }
    void Clear() {
        items_.clear();
        table_.Clear();
    }

private:
    TItemKeyEvent onItemKey_;
    std::vector<T*> items_;
    THashTable table_;
};

// The Excel library's own hashed string list: strings in order of addition,
// found by exact (case-sensitive, byte-wise) comparison.
class THashedStringList {
public:
    THashedStringList(uint32_t size, uint8_t kind);
    THashedStringList(const THashedStringList&) = delete;
    THashedStringList& operator=(const THashedStringList&) = delete;

    // Duplicates are kept; callers look first. Returns the new position.
    int Add(std::string s);
    int IndexOf(std::string_view s);
    int Count() const { return int(strings_.size()); }
    const std::string& Strings(int position) const;
    void Clear();

private:
    std::vector<std::string> strings_;
    THashTable hash_;
};

}  // namespace xls
