#pragma once
// Multicast events of the query builder. A handler is a plain (code, data)
// pair so that it can be compared for removal; slots keep their index until a
// compaction, after which a stored index is only a search hint.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

struct TvtNotifyMethod {
    void (*Code)(void* data, void* sender) = nullptr;
    void* Data = nullptr;

    bool operator==(const TvtNotifyMethod& o) const { return Code == o.Code && Data == o.Data; }
    explicit operator bool() const { return Code != nullptr; }
    struct Hash {
        size_t operator()(const TvtNotifyMethod& m) const {
            const auto a = reinterpret_cast<uintptr_t>(m.Code), b = reinterpret_cast<uintptr_t>(m.Data);
            uint64_t h = (static_cast<uint64_t>(b) ^ (static_cast<uint64_t>(a) << 1)) * 0x9E3779B97F4A7C15ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };

    // Binds a member function `void T::Handler(void* sender)` of `object`.
    template <class T, void (T::*Handler)(void*)>
    static TvtNotifyMethod Of(T* object) {
        return {[](void* d, void* s) { (static_cast<T*>(d)->*Handler)(s); }, object};
    }
};

class TvtEvent {
public:
    TvtEvent() = default;
    TvtEvent(const TvtEvent&) = delete;
    TvtEvent& operator=(const TvtEvent&) = delete;

    int AddHandler(const TvtNotifyMethod& method);
    // Answers the slot that held the method, or -1. Constant time: the slot
    // of every method is indexed (the hint only matters for a method added
    // more than once).
    int RemoveHandler(int hint, const TvtNotifyMethod& method);
    int GetCount() const { return count_; }
    int GetHoles() const { return holes_; }

protected:
    void Compact();

    std::vector<TvtNotifyMethod> slots_;
    // Slot of each method; a method added twice is searched instead.
    std::unordered_map<TvtNotifyMethod, int, TvtNotifyMethod::Hash> index_;
    int duplicates_ = 0;
    int count_ = 0;
    int holes_ = 0;
    bool compactionAllowed_ = true;
};

class TvtNotificationEvent : public TvtEvent {
public:
    void Fire(void* sender);
};
