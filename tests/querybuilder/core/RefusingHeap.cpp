#include "querybuilder/core/RefusingHeap.h"

#include <cstdlib>
#include <new>

#include "platform/sys/Sanitizer.h"

namespace {
thread_local bool refusing = false;
thread_local int refused = 0;
}  // namespace

TRefusingHeap::TRefusingHeap() {
    refused = 0;
    refusing = true;
}

TRefusingHeap::~TRefusingHeap() { refusing = false; }

int TRefusingHeap::Refused() const { return refused; }

bool TRefusingHeap::Works() { return !TW_ADDRESS_SANITIZER; }

#if !TW_ADDRESS_SANITIZER
// In a unit of their own, where no caller is inlined with them.
void* operator new(std::size_t size) {
    if (refusing) {
        ++refused;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif
