#pragma once
// Multicast events of the query builder. A handler is a plain (code, data)
// pair so that it can be compared for removal. A handler added with a slot
// reference has that int kept equal to its slot through compactions, so its
// removal is one comparison; without one, the slot answered by AddHandler is
// a search hint that a compaction may outdate. Threads: single-threaded.
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // `slotRef`, when given, receives the slot now and whenever a compaction
    // moves the handler; it must stay valid until the handler is removed.
    int AddHandler(const TvtNotifyMethod& method, int* slotRef = nullptr);
    // Answers the slot that held the method, or -1. Constant time when the
    // hint is the method's slot (always so for a handler added with a slot
    // reference, given that reference's value); else the slots are searched
    // from the hint down, then from the end.
    int RemoveHandler(int hint, const TvtNotifyMethod& method);
    int GetCount() const { return count_; }
    int GetHoles() const { return holes_; }

protected:
    void Compact();

    struct Slot {
        TvtNotifyMethod Method;
        int* Ref = nullptr;
    };
    std::vector<Slot> slots_;
    int count_ = 0;
    int holes_ = 0;
    bool compactionAllowed_ = true;
};

class TvtNotificationEvent : public TvtEvent {
public:
    void Fire(void* sender);
};
