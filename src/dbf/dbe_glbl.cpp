#include "dbf/dbe_glbl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dbf {

namespace {

std::string VFormat(const char* pattern, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    if (n < 0) return pattern;
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), pattern, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

}  // namespace

bool IsTrueChar(char c) {
    return c != 0 && std::strchr(kTrueChars, c) != nullptr;
}

bool IsFalseChar(char c) {
    return c != 0 && std::strchr(kFalseChars, c) != nullptr;
}

void RaiseError(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = VFormat(pattern, args);
    va_end(args);
    throw EDravelError(std::move(text));
}

void RaiseEncryption(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = VFormat(pattern, args);
    va_end(args);
    throw EDravelEncryption(std::move(text));
}

}  // namespace dbf
