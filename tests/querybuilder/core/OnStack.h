#pragma once
// Runs a routine on a thread of its own whose stack holds the given bytes:
// what a deep text or a deep tree does to a thread with little stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

inline void RunOnStack(size_t bytes, const std::function<void()>& routine) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    const auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&routine)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}
