#pragma once
// Little-endian values appended to and read from byte strings, as BIFF8
// records, formula tokens and drawing records store them.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace xls {

inline void PutWord(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

inline void PutDWord(std::string& s, uint32_t v)
{
    PutWord(s, uint16_t(v));
    PutWord(s, uint16_t(v >> 16));
}

inline void PutDouble(std::string& s, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutDWord(s, uint32_t(bits));
    PutDWord(s, uint32_t(bits >> 32));
}

// The caller makes sure the bytes are there.
inline uint16_t WordAt(std::string_view s, size_t at)
{
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

inline double DoubleAt(std::string_view s, size_t at)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | uint8_t(s[at + size_t(i)]);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

}  // namespace xls
