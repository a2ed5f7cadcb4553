#pragma once
// The heap of a test program that links RefusingHeap.cpp: the C library's,
// except that while a TRefusingHeap lives, every block its thread asks for
// is refused with std::bad_alloc, so that a test shows what takes no heap
// memory (freeing a tree where memory runs short). Under the address
// sanitizer, whose heap stands in for any other, it refuses nothing: Works()
// says whether it does.
class TRefusingHeap {
public:
    TRefusingHeap();
    ~TRefusingHeap();
    TRefusingHeap(const TRefusingHeap&) = delete;
    TRefusingHeap& operator=(const TRefusingHeap&) = delete;
    // The blocks refused since this one was made.
    int Refused() const;
    static bool Works();
};
