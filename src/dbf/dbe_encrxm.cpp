#include "dbf/dbe_encrxm.h"

#include <cstring>

namespace dbf {

int32_t ScrambleBuffer(std::string_view key, const uint8_t* source, uint8_t* target, int32_t count, int32_t direction) {
    if (key.empty()) {
        if (count > 0 && source != target) std::memmove(target, source, static_cast<size_t>(count));
        return 0;
    }
    size_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t mask = static_cast<uint8_t>((i % 256) | static_cast<uint8_t>(key[k]));
        target[i] = static_cast<uint8_t>(source[i] ^ mask);
        if (++k == key.size()) k = 0;
    }
    return direction == 0 ? -1 : 1;
}

}  // namespace dbf
