#include "platform/sys/MessageSink.h"

#include <gtest/gtest.h>
#include <thread>

TEST(MessageSink, MessagesFromManyThreadsArriveWholeAndInOrderPerThread) {
    TMessageQueue queue;
    IMessageSink& sink = queue;
    const uint32_t msg = RegisterWindowMessage("Tarnwick_ExportProgress_Message_123");
    EXPECT_GE(msg, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("Tarnwick_ExportProgress_Message_123"), msg);
    EXPECT_NE(RegisterWindowMessage("another"), msg);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                TPostedMessage m{msg, static_cast<uint64_t>(t), i, std::nullopt};
                if (i % 100 == 0) m.Text = "Error: object " + std::to_string(i);
                sink.PostMessage(std::move(m));
            }
        });
    for (auto& th : threads) th.join();
    auto all = queue.TakeAll();
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<int64_t> next(kThreads, 0);
    for (const auto& m : all) {
        EXPECT_EQ(m.Msg, msg);
        EXPECT_EQ(m.LParam, next[m.WParam]++);
        if (m.LParam % 100 == 0) {
            ASSERT_TRUE(m.Text.has_value());
            EXPECT_EQ(*m.Text, "Error: object " + std::to_string(m.LParam));
        } else {
            EXPECT_FALSE(m.Text.has_value());
        }
    }
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(MessageSink, WaitPeekAndClose) {
    TMessageQueue queue;
    EXPECT_FALSE(queue.Peek().has_value());
    EXPECT_FALSE(queue.WaitMessage(1).has_value());
    std::thread poster([&] { queue.PostMessage({7, 1, 2, "text"}); });
    auto m = queue.WaitMessage(60000);
    poster.join();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Msg, 7u);
    EXPECT_EQ(*m->Text, "text");
    queue.Close();
    EXPECT_FALSE(queue.PostMessage({8, 0, 0, std::nullopt}));
    EXPECT_EQ(queue.Count(), 0u);
}
