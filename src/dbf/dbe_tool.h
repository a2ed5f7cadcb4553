#pragma once
// Small tools of the engine: the owning list, the typed value holder, the
// large bit set of record numbers and the file-name routines.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

// A list that owns its items; FreeItem can be replaced by a list that only
// refers to its items.
template <typename T>
class TdvCollection {
public:
    TdvCollection() = default;
    TdvCollection(const TdvCollection&) = delete;
    TdvCollection& operator=(const TdvCollection&) = delete;
    virtual ~TdvCollection() { FreeAll(); }

    void Add(T* item) { items_.push_back(item); }
    size_t Count() const { return items_.size(); }
    T* Item(size_t i) const { return items_[i]; }
    const std::vector<T*>& Items() const { return items_; }

    // Takes the item out of the list without freeing it.
    void Remove(T* item) {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] == item) {
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void DeleteItem(T* item) {
        Remove(item);
        FreeItem(item);
    }
    void FreeAll() {
        std::vector<T*> items;
        items.swap(items_);
        for (T* item : items) FreeItem(item);
    }

protected:
    virtual void FreeItem(T* item) { delete item; }

private:
    std::vector<T*> items_;
};

// A typed value in a byte buffer.
class TdvVariant {
public:
    enum Type : uint8_t { Empty = 0, Text = 1, Float = 2, Integer = 3, Logical = 4, Raw = 5 };

    explicit TdvVariant(size_t capacity = 0);

    Type GetType() const { return type_; }
    size_t Length() const { return length_; }
    // Never null, also for an empty value, so that it can always be copied.
    const uint8_t* Data() const {
        static constexpr uint8_t kNone = 0;
        return buffer_.empty() ? &kNone : buffer_.data();
    }

    bool Assign(const TdvVariant* source);
    void Clear();
    void SetLength(size_t n);
    void SetString(std::string_view text);
    void SetFloat(double x);
    void SetInteger(int32_t i);
    void SetBoolean(bool b);
    void SetRaw(const void* bytes, size_t n);
    void AppendRaw(const void* bytes, size_t n);
    void UpperCase();
    void PadTo(size_t n);
    void TrimTrailingBlanks();

    std::string AsString() const;
    double AsFloat() const;
    int32_t AsDate() const;
    bool AsBoolean() const;

    // -1, 0, 1. collation: a 256-byte table or nullptr. partialResult is the
    // answer when this text is a leading part of the other one.
    int Compare(const TdvVariant* other, int& matched, const uint8_t* collation, int partialResult) const;
    int CompareRaw(const TdvVariant* other, int& matched, const uint8_t* collation, int partialResult) const;

private:
    int CompareImpl(const TdvVariant* other, int& matched, const uint8_t* collation, int partialResult,
                    bool numbersAsRaw) const;
    void Store(const void* bytes, size_t n, Type type);

    std::vector<uint8_t> buffer_;
    size_t length_ = 0;
    Type type_ = Empty;
};

// A set of non-negative integers (record numbers) kept as bits in pages of
// 16384 bytes (131072 numbers each).
class TdvHugeSet {
public:
    static constexpr int64_t kPageBytes = 16384;
    static constexpr int64_t kPageBits = kPageBytes * 8;

    TdvHugeSet() = default;

    void Grow(int64_t n);
    void Clear();
    void Invert();
    void AndWith(TdvHugeSet& other);
    void OrWith(TdvHugeSet& other);
    // op 0 clears, 1 sets, 2 flips.
    void SetBit(int64_t n, int op);
    bool TestBit(int64_t n) const;
    int64_t Highest() const { return highest_; }
    size_t PageCount() const { return pages_.size(); }

private:
    std::vector<std::unique_ptr<uint8_t[]>> pages_;
    int64_t highest_ = -1;
};

// Name unchanged when it has an extension, else Name + Ext.
std::string DefaultExtension(const std::string& name, const std::string& ext);
// File name without folder and extension.
std::string BaseName(const std::string& name);
// Pads text with c up to n characters.
std::string PadPChar(std::string_view text, char c, size_t n);

}  // namespace dbf
