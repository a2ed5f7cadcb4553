#include "querybuilder/core/vtEvents.h"

int TvtEvent::AddHandler(const TvtNotifyMethod& method) {
    if (count_ == static_cast<int>(slots_.size())) {
        // Compacting pays only when it frees a good share of the slots.
        if (compactionAllowed_ && holes_ > 8 && holes_ >= count_ / 4) Compact();
        if (count_ == static_cast<int>(slots_.size()))
            slots_.resize(slots_.empty() ? 16 : slots_.size() * 2);
    }
    slots_[count_] = method;
    if (!index_.emplace(method, count_).second) ++duplicates_;
    return count_++;
}

int TvtEvent::RemoveHandler(int hint, const TvtNotifyMethod& method) {
    if (count_ == 0) return -1;
    int found = -1;
    const auto at = index_.find(method);
    if (duplicates_ == 0) {
        if (at == index_.end()) return -1;
        found = at->second;
    } else {
        if (hint < 0 || hint >= count_) hint = count_ - 1;
        for (int i = hint; i >= 0 && found < 0; --i)
            if (slots_[i] == method) found = i;
        for (int i = count_ - 1; i > hint && found < 0; --i)
            if (slots_[i] == method) found = i;
        if (found < 0) return -1;
    }
    if (at != index_.end() && at->second == found) index_.erase(at);
    slots_[found] = {};
    if (found == count_ - 1) {
        --count_;
        // Trailing holes left by earlier removals are no longer below the last slot.
        while (count_ > 0 && !slots_[count_ - 1]) {
            --count_;
            --holes_;
        }
    } else {
        ++holes_;
    }
    return found;
}

void TvtEvent::Compact() {
    int to = 0;
    index_.clear();
    duplicates_ = 0;
    for (int i = 0; i < count_; ++i) {
        if (!slots_[i]) continue;
        slots_[to] = slots_[i];
        if (!index_.emplace(slots_[to], to).second) ++duplicates_;
        ++to;
    }
    for (int i = to; i < count_; ++i) slots_[i] = {};
    count_ = to;
    holes_ = 0;
}

void TvtNotificationEvent::Fire(void* sender) {
    struct Guard {
        TvtNotificationEvent& e;
        ~Guard() {
            e.compactionAllowed_ = true;
            if (e.holes_ > 8) e.Compact();
        }
    } guard{*this};
    compactionAllowed_ = false;
    for (int i = 0; i < count_; ++i) {
        TvtNotifyMethod m = slots_[i];
        if (m) m.Code(m.Data, sender);
    }
}
