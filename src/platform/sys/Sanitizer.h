#pragma once
// Whether the address sanitizer watches this build (gcc says so with
// __SANITIZE_ADDRESS__, clang with __has_feature(address_sanitizer)), and
// the marks by which a pool that keeps memory of its own (free node blocks,
// recycled way points) puts what it keeps out of bounds for the sanitizer,
// so that a read of a freed object from a pool is reported as one from the
// heap is. Without the sanitizer the marks are nothing.

#if defined(__SANITIZE_ADDRESS__)
#define TW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TW_ADDRESS_SANITIZER
#define TW_ADDRESS_SANITIZER 0
#endif

#if TW_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// A read or write of the bytes is reported until they are unpoisoned.
#define TW_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define TW_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define TW_POISON(address, size) ((void)(address), (void)(size))
#define TW_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
