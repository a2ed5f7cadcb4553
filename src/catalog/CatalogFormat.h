#pragma once
// Fills each "%s" of a statement pattern with the next argument, in order.

#include <initializer_list>
#include <string>
#include <string_view>

inline std::string FillFormat(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string r;
    auto it = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && it != args.end()) {
            r += *it++;
            ++i;
        } else {
            r += pattern[i];
        }
    }
    return r;
}
