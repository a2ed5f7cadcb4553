#pragma once
// CRC-32 (ISO-HDLC table, reflected polynomial 0xEDB88320) without the
// usual pre- and post-inversion: the hashed lists start from 0x0FFFFFFF.

#include <cstdint>

namespace xls {

uint32_t UpdateCrc32(uint32_t crc, uint16_t count, const uint8_t* data);

}  // namespace xls
