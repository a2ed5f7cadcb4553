#include "xls/HList.h"

#include "xls/Crc32.h"

namespace xls {

namespace {

// Average values per bucket before the table doubles.
constexpr size_t kMaxLoad = 4;

}  // namespace

TCustomHashTable::TCustomHashTable(uint32_t size, TGetKeyEvent onGetKey, uint8_t kind)
    : onGetKey_(std::move(onGetKey)), kind_(kind) {
    if (size == 0) throw Exception("Bad hash table size !");
    buckets_.resize(size);
}

uint32_t TCustomHashTable::BucketOf(std::string_view key) const {
    const uint32_t size = uint32_t(buckets_.size());
    if (kind_ == hkAdditive) {
        uint64_t h = 0;
        for (unsigned char b : key) h = (h + b) % size;
        return uint32_t(h);
    }
    // The CRC runs over the length modulo 65536, as its count is 16 bits.
    uint32_t crc = UpdateCrc32(0x0FFFFFFF, uint16_t(key.size() & 0xFFFF),
                               reinterpret_cast<const uint8_t*>(key.data()));
    return crc % size;
}

std::string_view TCustomHashTable::KeyOf(uint32_t value) {
    if (!onGetKey_) return {};
    return onGetKey_(value, scratch_);
}

void TCustomHashTable::GetKey(uint32_t value, std::string& key) { key = KeyOf(value); }

uint32_t TCustomHashTable::Find(std::string_view key) {
    found_ = false;
    const std::vector<uint32_t>& bucket = buckets_[BucketOf(key)];
    for (uint32_t value : bucket) {
        if (KeyOf(value) == key) {
            found_ = true;
            return value;
        }
    }
    return 0;
}

void TCustomHashTable::Add(uint32_t value) {
    if (count_ + 1 > kMaxLoad * buckets_.size()) Grow();
    buckets_[BucketOf(KeyOf(value))].push_back(value);
    ++count_;
}

void TCustomHashTable::Remove(uint32_t value) {
    std::vector<uint32_t>& bucket = buckets_[BucketOf(KeyOf(value))];
    for (auto it = bucket.begin(); it != bucket.end(); ++it)
        if (*it == value) {
            bucket.erase(it);
            --count_;
            return;
        }
}

void TCustomHashTable::Clear() {
    for (auto& bucket : buckets_) std::vector<uint32_t>().swap(bucket);
    count_ = 0;
}

void TCustomHashTable::Grow() {
    // Values of one key share a bucket before and after; walking the old
    // buckets in order keeps their order of addition.
    std::vector<std::vector<uint32_t>> old(buckets_.size() * 2 + 1);
    old.swap(buckets_);
    for (const auto& bucket : old)
        for (uint32_t value : bucket) buckets_[BucketOf(KeyOf(value))].push_back(value);
}

THashedStringList::THashedStringList(uint32_t size, uint8_t kind)
    : hash_(size, [this](uint32_t position, std::string&) { return std::string_view(strings_[position]); }, kind) {}

int THashedStringList::Add(std::string s) {
    strings_.push_back(std::move(s));
    hash_.Add(uint32_t(strings_.size() - 1));
    return int(strings_.size() - 1);
}

int THashedStringList::IndexOf(std::string_view s) {
    uint32_t position = hash_.Find(s);
    return hash_.Found() ? int(position) : -1;
}

const std::string& THashedStringList::Strings(int position) const {
    if (position < 0 || size_t(position) >= strings_.size())
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    return strings_[size_t(position)];
}

void THashedStringList::Clear() {
    strings_.clear();
    hash_.Clear();
}

}  // namespace xls
