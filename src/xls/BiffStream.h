#pragma once
// Reads a BIFF8 stream record by record: a 16-bit type, a 16-bit length and
// the data. CONTINUE records come back as records of their own.

#include "xls/Streams.h"

#include <cstdint>

namespace xls {

class TBIFFRecord {
public:
    TEasyStream Data;
    uint32_t RecType = 0;
};

class TBIFFStream {
public:
    // Stream is not owned and must outlive this object.
    explicit TBIFFStream(TStream& stream) : stream_(stream) {}

    // False at the end of the stream or when a record is cut short.
    bool ReadRecord();
    TBIFFRecord& Record() { return record_; }

    int64_t GetSize() { return stream_.GetSize(); }
    int64_t GetPosition() { return stream_.GetPosition(); }
    void Reset() { stream_.Seek(0, 0); }

private:
    TStream& stream_;
    TBIFFRecord record_;
};

}  // namespace xls
