#pragma once
// Byte streams of the Excel library and the little-endian read and write
// routines the reader and the drawing records use on them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace xls {

// A positioned byte stream: memory streams and compound-file streams.
class TStream {
public:
    virtual ~TStream() = default;
    // Return the number of bytes transferred.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Origin 0 from the start, 1 from the current position, 2 from the end;
    // returns the new position (the old one when the target is refused).
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual int64_t GetSize();
    int64_t GetPosition() { return Seek(0, 1); }
};

// A growable in-memory stream. Seeking past the end is allowed; writing
// there fills the gap with zero bytes.
class TEasyStream : public TStream {
public:
    TEasyStream() = default;
    explicit TEasyStream(std::string bytes) : data_(std::move(bytes)) {}

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetSize() override { return int64_t(data_.size()); }

    // Cuts or extends (with zero bytes) the content; the position stays
    // unless it lies past the new end.
    void SetSize(size_t size);
    void SetPosition(size_t position) { position_ = position; }
    void Clear();
    const std::string& Bytes() const { return data_; }
    char* Memory() { return data_.data(); }

private:
    std::string data_;
    size_t position_ = 0;
};

bool StreamReadByte(TStream& stream, uint8_t& value);
bool StreamReadWord(TStream& stream, uint16_t& value);
bool StreamReadDWord(TStream& stream, uint32_t& value);
bool StreamReadLong(TStream& stream, int32_t& value);
bool StreamReadBuffer(TStream& stream, void* buffer, size_t count);
// False, with Text unchanged, when fewer than Count bytes remain.
bool StreamReadString(TStream& stream, std::string& text, size_t count);
void StreamSkip(TStream& stream, int64_t count);
void StreamWriteByte(TStream& stream, uint8_t value);
void StreamWriteWord(TStream& stream, uint16_t value);
void StreamWriteDWord(TStream& stream, uint32_t value);
void StreamWriteBuffer(TStream& stream, const void* buffer, size_t count);
int64_t StreamRemaining(TStream& stream);

}  // namespace xls
