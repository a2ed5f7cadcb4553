#include "xls/Streams.h"

#include <algorithm>
#include <cstring>

namespace xls {

int64_t TStream::GetSize() {
    int64_t position = Seek(0, 1);
    int64_t size = Seek(0, 2);
    Seek(position, 0);
    return size;
}

size_t TEasyStream::Read(void* buffer, size_t count) {
    if (position_ >= data_.size()) return 0;
    size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

size_t TEasyStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    if (data_.size() < position_ + count) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

int64_t TEasyStream::Seek(int64_t offset, int origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(data_.size());
    int64_t target = base + offset;
    if (origin >= 0 && origin <= 2 && target >= 0) position_ = size_t(target);
    return int64_t(position_);
}

void TEasyStream::SetSize(size_t size) {
    data_.resize(size);
    position_ = std::min(position_, size);
}

void TEasyStream::Clear() {
    data_.clear();
    position_ = 0;
}

namespace {

template <typename T>
bool ReadLittle(TStream& stream, T& value) {
    uint8_t bytes[sizeof(T)];
    if (stream.Read(bytes, sizeof bytes) != sizeof bytes) return false;
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof bytes; ++i) v |= std::make_unsigned_t<T>(bytes[i]) << (8 * i);
    value = T(v);
    return true;
}

template <typename T>
void WriteLittle(TStream& stream, T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(value >> (8 * i));
    stream.Write(bytes, sizeof bytes);
}

}  // namespace

bool StreamReadByte(TStream& stream, uint8_t& value) { return ReadLittle(stream, value); }
bool StreamReadWord(TStream& stream, uint16_t& value) { return ReadLittle(stream, value); }
bool StreamReadDWord(TStream& stream, uint32_t& value) { return ReadLittle(stream, value); }
bool StreamReadLong(TStream& stream, int32_t& value) { return ReadLittle(stream, value); }

bool StreamReadBuffer(TStream& stream, void* buffer, size_t count) {
    return stream.Read(buffer, count) == count;
}

bool StreamReadString(TStream& stream, std::string& text, size_t count) {
    if (StreamRemaining(stream) < int64_t(count)) return false;
    std::string bytes(count, '\0');
    bool complete = stream.Read(bytes.data(), count) == count;
    text = std::move(bytes);
    return complete;
}

void StreamSkip(TStream& stream, int64_t count) { stream.Seek(count, 1); }

void StreamWriteByte(TStream& stream, uint8_t value) { WriteLittle(stream, value); }
void StreamWriteWord(TStream& stream, uint16_t value) { WriteLittle(stream, value); }
void StreamWriteDWord(TStream& stream, uint32_t value) { WriteLittle(stream, value); }

void StreamWriteBuffer(TStream& stream, const void* buffer, size_t count) { stream.Write(buffer, count); }

int64_t StreamRemaining(TStream& stream) { return stream.GetSize() - stream.GetPosition(); }

}  // namespace xls
