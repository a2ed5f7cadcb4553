#pragma once
// Posting a message to a window, without windows: the engine posts to an
// IMessageSink; the user interface implements it (with queued events), tests
// record. A text sent with a message travels in the message itself and
// belongs to whoever receives it, so nothing is freed by hand.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TPostedMessage {
    uint32_t Msg = 0;
    uint64_t WParam = 0;
    int64_t LParam = 0;
    std::optional<std::string> Text;  // the text a posting thread hands over
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Thread-safe; never blocks for long and never calls back into the caller.
    // False when the receiver is gone (the message is dropped).
    virtual bool PostMessage(TPostedMessage message) = 0;
};

// The id of a message name, the same for the same name within the process
// (0xC000 upward, as registered window messages are).
uint32_t RegisterWindowMessage(std::string_view name);

// A thread-safe queue of posted messages: the receiving thread takes them
// in order. Also the recording sink of tests.
class TMessageQueue : public IMessageSink {
public:
    bool PostMessage(TPostedMessage message) override;
    // The oldest message, if any.
    std::optional<TPostedMessage> Peek();
    // Waits for a message at most `milliseconds`.
    std::optional<TPostedMessage> WaitMessage(uint32_t milliseconds);
    // Everything queued so far, oldest first; the queue is then empty.
    std::vector<TPostedMessage> TakeAll();
    size_t Count() const;
    // After Close, posts are refused (the window has gone).
    void Close();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<TPostedMessage> queue_;
    bool closed_ = false;
};
