/*
 * Keeps handlers in a slot array in which a removal leaves a hole instead of shifting its
 * neighbours, so slot numbers hold until a compaction closes the gaps and rewrites the registered
 * slot references. Firing walks the slots with compaction switched off and compacts afterwards if
 * more than eight holes remain.
 */
#include "querybuilder/core/vtEvents.h"

int TvtEvent::AddHandler(const TvtNotifyMethod& method, int* slotRef) {
    if (count_ == static_cast<int>(slots_.size())) {
        // Compacting pays only when it frees a good share of the slots.
        if (compactionAllowed_ && holes_ > 8 && holes_ >= count_ / 4) Compact();
        if (count_ == static_cast<int>(slots_.size()))
            slots_.resize(slots_.empty() ? 16 : slots_.size() * 2);
    }
    slots_[count_] = {method, slotRef};
    if (slotRef) *slotRef = count_;
    return count_++;
}

int TvtEvent::RemoveHandler(int hint, const TvtNotifyMethod& method) {
    if (count_ == 0 || !method) return -1;
    int found = -1;
    if (hint >= 0 && hint < count_ && slots_[hint].Method == method) {
        found = hint;
    } else {
        if (hint < 0 || hint >= count_) hint = count_ - 1;
        for (int i = hint; i >= 0 && found < 0; --i)
            if (slots_[i].Method == method) found = i;
        for (int i = count_ - 1; i > hint && found < 0; --i)
            if (slots_[i].Method == method) found = i;
        if (found < 0) return -1;
    }
    // Clearing the slot also drops its Ref, so a later compaction no longer writes to the int of a
    // removed handler.
    slots_[found] = {};
    if (found == count_ - 1) {
        // With A, B, C, removing B leaves one hole; removing C then drops both slots: count_ 1,
        // holes_ 0.
        --count_;
        // Trailing holes left by earlier removals are no longer below the last slot.
        while (count_ > 0 && !slots_[count_ - 1].Method) {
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
    for (int i = 0; i < count_; ++i) {
        if (!slots_[i].Method) continue;
        slots_[to] = slots_[i];
        if (slots_[to].Ref) *slots_[to].Ref = to;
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
        // Copied because the handler may add another and so reallocate slots_; one added now is
        // still reached, as count_ is read anew.
        TvtNotifyMethod m = slots_[i].Method;
        if (m) m.Code(m.Data, sender);
    }
}
