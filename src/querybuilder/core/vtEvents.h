#pragma once
// Multicast events of the query builder. A handler is a plain (code, data)
// pair so that it can be compared for removal; slots keep their index until a
// compaction, after which a stored index is only a search hint.

#include <cstddef>
#include <vector>

struct TvtNotifyMethod {
    void (*Code)(void* data, void* sender) = nullptr;
    void* Data = nullptr;

    bool operator==(const TvtNotifyMethod& o) const { return Code == o.Code && Data == o.Data; }
    explicit operator bool() const { return Code != nullptr; }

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
    // Answers the slot that held the method, or -1.
    int RemoveHandler(int hint, const TvtNotifyMethod& method);
    int GetCount() const { return count_; }
    int GetHoles() const { return holes_; }

protected:
    void Compact();

    std::vector<TvtNotifyMethod> slots_;
    int count_ = 0;
    int holes_ = 0;
    bool compactionAllowed_ = true;
};

class TvtNotificationEvent : public TvtEvent {
public:
    void Fire(void* sender);
};
