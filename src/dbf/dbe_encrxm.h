#pragma once
// The record scrambler of encrypted tables.

#include <cstdint>
#include <string_view>

namespace dbf {

// Scrambles (direction != 0) or unscrambles (direction 0) count bytes from
// source into target; source and target may be the same buffer. Both
// directions apply the same transformation, which restarts with every call,
// so callers must cut their data the same way when reading and writing.
// Returns 0 for an empty key (bytes copied unchanged), else -1 for
// direction 0 and 1 otherwise.
int32_t ScrambleBuffer(std::string_view key, const uint8_t* source, uint8_t* target, int32_t count, int32_t direction);

}  // namespace dbf
