#pragma once
// The stream base of the program's file and memory streams, and the stream
// error classes.

#include "platform/sys/Exception.h"

#include <cstdint>
#include <string_view>

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;
    // Bytes read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Bytes written; failures throw.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t size) = 0;
    virtual int64_t GetSize();

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    // Writes the bytes of a text.
    void WriteText(std::string_view text) { Write(text.data(), static_cast<int64_t>(text.size())); }
    // Reads exactly `count` bytes; EReadError "Stream read error" when fewer remain.
    void ReadBuffer(void* buffer, int64_t count);
};
