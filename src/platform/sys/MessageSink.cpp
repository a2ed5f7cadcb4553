#include "platform/sys/MessageSink.h"

#include <chrono>
#include <map>

uint32_t RegisterWindowMessage(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, uint32_t, std::less<>> ids;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    uint32_t id = 0xC000u + static_cast<uint32_t>(ids.size());
    ids.emplace(std::string(name), id);
    return id;
}

bool TMessageQueue::PostMessage(TPostedMessage message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(message));
    }
    cv_.notify_one();
    return true;
}

std::optional<TPostedMessage> TMessageQueue::Peek() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    TPostedMessage m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

std::optional<TPostedMessage> TMessageQueue::WaitMessage(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !queue_.empty(); }))
        return std::nullopt;
    TPostedMessage m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

std::vector<TPostedMessage> TMessageQueue::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TPostedMessage> all(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return all;
}

size_t TMessageQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void TMessageQueue::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}
