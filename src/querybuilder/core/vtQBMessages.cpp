/*
 * Looks a message up in the localizer, or falls back on its default text, and fills placeholders.
 */
#include "querybuilder/core/vtQBMessages.h"

#include "querybuilder/core/vtQBLocalizer.h"

std::string vtQBLocalizedString(const char* key, const std::string& defaultText) {
    const TvtQBLocalizerStandalone* localizer = GetQBLocalizer();
    return localizer ? localizer->GetLocalizedString(key, defaultText) : defaultText;
}

std::string vtQBFormat(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char c = pattern[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            // %s and %d are treated alike. Once the arguments run out a placeholder is copied as
            // it stands, so "%d of %d" with only 3 gives "3 of %d".
            if ((c == 's' || c == 'd') && arg != args.end()) {
                out += *arg++;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}
