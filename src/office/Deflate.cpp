#include "office/Deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

// ---- Reopening a finished stream ----
//
// libdeflate compresses whole buffers into finished streams: the last block
// carries the final mark. A piece in the middle of a stream needs that mark
// cleared, and the stream then continues right after the last block's end
// code, which is seldom on a byte boundary. Finding both means walking the
// blocks (RFC 1951): their headers, and in compressed blocks every code up
// to the end code, decoded but not expanded.

class TBitReader {
public:
    // `data` holds 8 readable bytes past `size`.
    TBitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}

    uint64_t Peek() const
    {
        uint64_t word;
        std::memcpy(&word, data_ + (pos_ >> 3), 8);
        return word >> (pos_ & 7);
    }
    uint32_t Take(int count)
    {
        const uint32_t value = count ? static_cast<uint32_t>(Peek() & ((uint64_t(1) << count) - 1)) : 0;
        pos_ += static_cast<size_t>(count);
        return value;
    }
    void Skip(size_t count) { pos_ += count; }
    void AlignToByte() { pos_ = (pos_ + 7) & ~size_t(7); }
    size_t Position() const { return pos_; }
    bool Overrun() const { return pos_ > bits_; }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t pos_ = 0;
};

// A canonical Huffman code: codes of up to kFastBits bits from one table
// look-up, longer ones bit by bit.
class THuffman {
public:
    static constexpr int kFastBits = 10;

    // False for lengths that make no code.
    bool Build(const uint8_t* lengths, int count)
    {
        std::fill(std::begin(fast_), std::end(fast_), uint16_t(0));
        std::fill(std::begin(counts_), std::end(counts_), uint16_t(0));
        for (int s = 0; s < count; ++s) ++counts_[lengths[s]];
        counts_[0] = 0;
        uint16_t offsets[16] = {};
        for (int len = 1; len < 16; ++len) offsets[len] = static_cast<uint16_t>(offsets[len - 1] + counts_[len - 1]);
        int used = 0;
        for (int s = 0; s < count; ++s)
            if (lengths[s]) {
                symbols_[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
                ++used;
            }
        if (used == 0) return false;
        uint32_t code = 0;
        int index = 0;
        for (int len = 1; len <= kFastBits; ++len) {
            for (int i = 0; i < counts_[len]; ++i, ++code, ++index) {
                uint32_t reversed = 0;
                for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
                const uint16_t entry = static_cast<uint16_t>(symbols_[index] << 4 | len);
                for (uint32_t k = reversed; k < (1u << kFastBits); k += 1u << len) fast_[k] = entry;
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 when the bits make none.
    int Decode(TBitReader& in) const
    {
        const uint16_t entry = fast_[in.Peek() & ((1u << kFastBits) - 1)];
        if (entry) {
            in.Skip(entry & 15);
            return entry >> 4;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(in.Take(1));
            const int count = counts_[len];
            if (code - first < count) return symbols_[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    uint16_t fast_[1u << kFastBits];
    uint16_t counts_[16];
    uint16_t symbols_[288];
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

bool ReadDynamicCodes(TBitReader& in, THuffman& litlen, THuffman& distance)
{
    const int nlit = static_cast<int>(in.Take(5)) + 257;
    const int ndist = static_cast<int>(in.Take(5)) + 1;
    const int ncode = static_cast<int>(in.Take(4)) + 4;
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < ncode; ++i) codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.Take(3));
    THuffman lengthCode;
    if (!lengthCode.Build(codeLengths, 19)) return false;
    uint8_t lengths[320] = {};
    int n = 0;
    while (n < nlit + ndist) {
        if (in.Overrun()) return false;
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (n == 0) return false;
            value = lengths[n - 1];
            repeat = 3 + static_cast<int>(in.Take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.Take(3));
        } else {
            repeat = 11 + static_cast<int>(in.Take(7));
        }
        if (n + repeat > nlit + ndist) return false;
        while (repeat--) lengths[n++] = value;
    }
    return litlen.Build(lengths, nlit) && distance.Build(lengths + nlit, ndist);
}

const THuffman& FixedLitlen()
{
    static const THuffman code = [] {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, uint8_t(8));
        std::fill(lengths + 144, lengths + 256, uint8_t(9));
        std::fill(lengths + 256, lengths + 280, uint8_t(7));
        std::fill(lengths + 280, lengths + 288, uint8_t(8));
        THuffman h;
        h.Build(lengths, 288);
        return h;
    }();
    return code;
}

const THuffman& FixedDistance()
{
    static const THuffman code = [] {
        uint8_t lengths[30];
        std::fill(lengths, lengths + 30, uint8_t(5));
        THuffman h;
        h.Build(lengths, 30);
        return h;
    }();
    return code;
}

bool SkipCodes(TBitReader& in, const THuffman& litlen, const THuffman& distance)
{
    for (;;) {
        if (in.Overrun()) return false;
        const int symbol = litlen.Decode(in);
        if (symbol < 256) {
            if (symbol < 0) return false;
            continue;
        }
        if (symbol == 256) return true;
        if (symbol > 285) return false;
        in.Skip(kLengthExtra[symbol - 257]);
        const int d = distance.Decode(in);
        if (d < 0 || d > 29) return false;
        in.Skip(kDistanceExtra[d]);
    }
}

// Clears the final mark of the finished stream in data[0, size) and closes
// it with an empty stored block instead, so that another piece can follow;
// gives the new size. `data` has room for 5 more bytes and 8 readable bytes
// past them. Throws when the stream does not parse.
size_t ReopenStream(uint8_t* data, size_t size)
{
    std::memset(data + size, 0, 13);
    TBitReader in(data, size);
    THuffman litlen, distance;
    for (;;) {
        const size_t header = in.Position();
        const bool final = in.Take(1) != 0;
        const uint32_t type = in.Take(2);
        bool ok = true;
        if (type == 0) {
            in.AlignToByte();
            const uint32_t length = in.Take(16);
            ok = (in.Take(16) ^ 0xFFFF) == length;
            in.Skip(static_cast<size_t>(length) * 8);
        } else if (type == 1) {
            ok = SkipCodes(in, FixedLitlen(), FixedDistance());
        } else if (type == 2) {
            ok = ReadDynamicCodes(in, litlen, distance) && SkipCodes(in, litlen, distance);
        } else {
            ok = false;
        }
        if (!ok || in.Overrun()) throw std::runtime_error("libdeflate gave a stream that does not parse");
        if (!final) continue;
        data[header >> 3] &= static_cast<uint8_t>(~(1u << (header & 7)));
        const size_t end = in.Position();
        size_t bytes = (end + 7) >> 3;
        if (end & 7) data[bytes - 1] &= static_cast<uint8_t>((1u << (end & 7)) - 1);
        // The stored block's three header bits (all 0) and the padding to the
        // byte: in the last byte when there is room, else in one more.
        if ((end & 7) == 0 || (end & 7) > 5) data[bytes++] = 0;
        const uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
        std::memcpy(data + bytes, empty, 4);
        return bytes + 4;
    }
}

// ---- The methods ----

constexpr size_t kSmallPiece = 64 * 1024;
// Text compressed at least this well by the fast method is repetitive
// enough for the denser methods to be worth a try (they are quick there).
constexpr size_t kRepetitiveRatio = 12;

// Each thread's compressors, made when first needed.
class TCompressors {
public:
    ~TCompressors()
    {
        for (libdeflate_compressor* c : levels_) libdeflate_free_compressor(c);
        if (zlibReady_) deflateEnd(&zlib_);
    }

    libdeflate_compressor* Level(int level)
    {
        if (!levels_[level]) levels_[level] = libdeflate_alloc_compressor(level);
        if (!levels_[level]) throw std::bad_alloc();
        return levels_[level];
    }

    z_stream& Zlib()
    {
        if (!zlibReady_) {
            if (deflateInit2(&zlib_, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("zlib cannot start a stream");
            zlibReady_ = true;
        } else {
            deflateReset(&zlib_);
        }
        return zlib_;
    }

private:
    libdeflate_compressor* levels_[13] = {};
    z_stream zlib_{};
    bool zlibReady_ = false;
};

// Room for a compressed piece: sized for the worst case but never filled
// in advance, so only the pages the compressor writes take memory (a piece
// of repetitive markup compresses to a small part of its size). Pieces end
// up copied out at their own size.
class TOutput {
public:
    char* Reserve(size_t size)
    {
        if (size > capacity_) {
            data_.reset(new char[size]);
            capacity_ = size;
        }
        return data_.get();
    }
    std::string_view View() const { return {data_.get(), size_}; }
    void SetSize(size_t size) { size_ = size; }
    void Swap(TOutput& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(size_, other.size_);
    }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

thread_local TCompressors t_compressors;
thread_local TOutput t_outputs[2];

// The piece by libdeflate at `level` into `out`.
void WithLibdeflate(int level, std::string_view raw, bool last, TOutput& out)
{
    libdeflate_compressor* c = t_compressors.Level(level);
    const size_t bound = libdeflate_deflate_compress_bound(c, raw.size());
    auto* data = reinterpret_cast<uint8_t*>(out.Reserve(bound + 16));
    size_t size = libdeflate_deflate_compress(c, raw.data(), raw.size(), data, bound);
    if (size == 0) throw std::runtime_error("libdeflate cannot compress a piece");
    if (!last) size = ReopenStream(data, size);
    out.SetSize(size);
}

// Level 9 with a shorter match search than its own (4096 candidates): on
// the repetitive markup zlib is chosen for, the longest matches are found
// early, so a quarter of the search gives the same size or smaller at two
// thirds of the time, and a sixteenth often does at half of it.
constexpr int kZlibSearch = 1024;
constexpr int kZlibQuickSearch = 256;

void WithZlib(int search, std::string_view history, std::string_view raw, bool last, TOutput& out)
{
    z_stream& z = t_compressors.Zlib();
    deflateTune(&z, 32, 258, 258, search);  // after the reset, which restores the level's own
    if (!history.empty() &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(history.data()), static_cast<uInt>(history.size())) != Z_OK)
        throw std::runtime_error("zlib cannot take the history");
    const size_t bound = deflateBound(&z, raw.size()) + 64;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.Reserve(bound));
    z.avail_out = static_cast<uInt>(bound);
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (rc != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw std::runtime_error("zlib cannot compress a piece");
    out.SetSize(bound - z.avail_out);
}

void Compress(TDeflateMethod method, std::string_view history, std::string_view raw, bool last, TOutput& out)
{
    switch (method) {
    case TDeflateMethod::Zlib: WithZlib(kZlibSearch, history, raw, last, out); break;
    case TDeflateMethod::ZlibQuick: WithZlib(kZlibQuickSearch, history, raw, last, out); break;
    case TDeflateMethod::Dense: WithLibdeflate(8, raw, last, out); break;
    default: WithLibdeflate(6, raw, last, out); break;
    }
}

}  // namespace

TDeflatePiece DeflatePiece(std::string_view history, std::string_view raw, bool last, TDeflateMethod method)
{
    TDeflatePiece piece;
    piece.RawSize = static_cast<int64_t>(raw.size());
    piece.Crc = libdeflate_crc32(0, raw.data(), raw.size());
    if (history.size() > kDeflateWindow) history = history.substr(history.size() - kDeflateWindow);
    if (raw.empty()) {
        // An empty final block with fixed codes; nothing for a middle piece.
        if (last) piece.Data.assign("\x03\x00", 2);
        return piece;
    }
    TOutput& best = t_outputs[0];
    TOutput& other = t_outputs[1];
    auto keepSmaller = [&](TDeflateMethod m) {
        if (other.View().size() < best.View().size()) {
            best.Swap(other);
            piece.Method = m;
        }
    };
    if (raw.size() < kSmallPiece) {
        WithLibdeflate(12, raw, last, best);
        WithZlib(kZlibSearch, history, raw, last, other);
        keepSmaller(TDeflateMethod::Choose);
    } else if (method != TDeflateMethod::Choose) {
        Compress(method, history, raw, last, best);
        piece.Method = method;
    } else {
        Compress(TDeflateMethod::Fast, history, raw, last, best);
        piece.Method = TDeflateMethod::Fast;
        if (raw.size() >= best.View().size() * kRepetitiveRatio)
            for (TDeflateMethod m : {TDeflateMethod::Dense, TDeflateMethod::Zlib, TDeflateMethod::ZlibQuick}) {
                Compress(m, history, raw, last, other);
                keepSmaller(m);
            }
    }
    piece.Data.assign(best.View());
    return piece;
}

uint32_t CombineCrc(uint32_t first, uint32_t second, int64_t secondSize)
{
    return static_cast<uint32_t>(crc32_combine64(first, second, secondSize));
}

// ---- The pool ----

TDeflatePool& TDeflatePool::Shared()
{
    static std::mutex guard;
    static TDeflatePool* pool = nullptr;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> lock(guard);
    if (!pool || owner != getpid()) {
        // Never freed: its threads wait for work until the process ends. In
        // a forked process the parent's pool is left as it is, without threads.
        pool = new TDeflatePool(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        owner = getpid();
    }
    return *pool;
}

TDeflatePool::TDeflatePool(int threads) : limit_(threads + 2)
{
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

TDeflatePool::~TDeflatePool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

namespace {

void Execute(TDeflateJob& job)
{
    if (job.Cancelled.load(std::memory_order_relaxed)) return;
    try {
        job.Result = DeflatePiece(job.History, job.Raw, job.Last, job.Method);
    } catch (...) {
        job.Error = std::current_exception();
    }
}

}  // namespace

void TDeflatePool::Submit(const std::shared_ptr<TDeflateJob>& job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (held_ < limit_ && !threads_.empty()) {
            ++held_;
            queue_.push_back(job);
            work_.notify_one();
            return;
        }
    }
    Execute(*job);
    job->Done.store(true);
}

void TDeflatePool::Wait(TDeflateJob& job)
{
    if (!job.Done.load()) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return job.Done.load(); });
    }
    if (job.Error) std::rethrow_exception(job.Error);
}

void TDeflatePool::Run()
{
    for (;;) {
        std::shared_ptr<TDeflateJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        Execute(*job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --held_;
            job->Done.store(true);
        }
        done_.notify_all();
    }
}
