#pragma once
// One deflate stream made of pieces compressed apart from each other, on a
// pool of threads that the whole process shares.
//
// A piece that does not end the stream ends on a byte boundary with an empty
// stored block (as zlib's sync flush does), so the pieces of a stream are
// simply written one after another, and the stream's CRC-32 is that of the
// pieces combined. Pieces need nothing of each other: libdeflate compresses
// a piece alone; zlib is primed with the bytes just before it (its history),
// so its matches may reach back into them.
//
// Each piece takes the method that makes it smallest among those that are
// worth trying on its bytes (Choose); a stream's writer keeps the method the
// last such trial chose for the pieces that follow (see TPartFile). Whatever
// the bytes, a stream is never larger than zlib at level 9 makes it by more
// than a few bytes a piece, and typically smaller: libdeflate at level 6 beats
// zlib's level 9 on ordinary text at a tenth of its time; on very repetitive
// text (a row's markup repeated with a few values changed) libdeflate at
// level 8 or zlib at level 9 wins, and both are quick on such text (zlib
// searches fewer of its candidates for a match than its level 9 does: the
// longest are found early on such text).
//
// Threads: DeflatePiece may run on any thread. The pool's operations may be
// called from any thread; a job is waited for and read by the thread that
// submitted it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

enum class TDeflateMethod : uint8_t {
    Choose,     // the smallest of those worth trying
    Fast,       // libdeflate, level 6
    Dense,      // libdeflate, level 8
    Zlib,       // zlib, level 9 (a shorter search), primed with the history
    ZlibQuick,  // the same with a still shorter search
};

inline bool IsZlibMethod(TDeflateMethod method)
{
    return method == TDeflateMethod::Zlib || method == TDeflateMethod::ZlibQuick;
}

// The history a piece may be primed with: deflate's window.
inline constexpr size_t kDeflateWindow = 32768;

struct TDeflatePiece {
    std::string Data;
    uint32_t Crc = 0;  // of the raw bytes
    int64_t RawSize = 0;
    TDeflateMethod Method = TDeflateMethod::Choose;  // the one used
};

// Compresses `raw` as the next piece of a stream. `history`: the last bytes
// of the stream before it (at most kDeflateWindow; fewer, or none, when the
// stream holds fewer or when they are not at hand). `last`: the piece ends
// the stream (an empty last piece is an empty final block). Pieces below
// 64 KiB take the smaller of libdeflate's densest level and zlib's level 9
// whatever `method` says. Throws std::runtime_error when a library fails.
TDeflatePiece DeflatePiece(std::string_view history, std::string_view raw, bool last, TDeflateMethod method);

// CRC-32 of a stream of two parts from theirs.
uint32_t CombineCrc(uint32_t first, uint32_t second, int64_t secondSize);

// A piece being compressed. `Raw` is handed back with the result, so its
// buffer can be used again.
struct TDeflateJob {
    std::string History;
    std::string Raw;
    bool Last = false;
    TDeflateMethod Method = TDeflateMethod::Choose;

    TDeflatePiece Result;
    std::exception_ptr Error;
    std::atomic<bool> Done{false};
    // Set by an owner that no longer wants the result: a queued job is then
    // skipped.
    std::atomic<bool> Cancelled{false};
};

class TDeflatePool {
public:
    // The process's pool: one thread per core. (A process made by fork gets
    // a pool of its own when it first asks; the parent's threads are not in
    // it.)
    static TDeflatePool& Shared();

    explicit TDeflatePool(int threads);
    ~TDeflatePool();
    TDeflatePool(const TDeflatePool&) = delete;
    TDeflatePool& operator=(const TDeflatePool&) = delete;

    // Queues the job; when the pool already holds as many jobs as it may
    // (a few per thread), the caller compresses it at once instead, so
    // memory stays bounded and the caller never waits for room.
    void Submit(const std::shared_ptr<TDeflateJob>& job);
    // Waits until the job is done; rethrows its failure.
    void Wait(TDeflateJob& job);
    int Threads() const { return static_cast<int>(threads_.size()); }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<TDeflateJob>> queue_;
    int held_ = 0;  // queued and running
    int limit_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
