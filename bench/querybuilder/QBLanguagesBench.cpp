// The query builder's language files are loaded once, at start-up: the time
// of the whole start-up (the twelve built-in files loaded and parsed, the
// message localizer, the registrations), of loading the twelve files alone,
// and of 100,000 message lookups with a language chosen (the program itself
// never chooses one, so its lookups cost no more than returning the default).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/designer/vtQBUnits.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
    const auto first = Clock::now();
    InitializeQueryBuilderUnits();
    const double startUp = Seconds(first);

    size_t bytes = 0;
    for (const TvtQBBuiltInLanguage& language : vtQBBuiltInLanguages()) {
        const auto& source = dynamic_cast<const TvtQBLanguageSourceIniFile&>(
            *GetLanguageManager()->FindLanguage(language.DisplayName));
        for (const char* section : {"General Settings", "Vantrel", "TvtAddObjectForm", "TvtLinkPropsForm"})
            bytes += source.IniFile().GetSectionLines(section).size();
    }

    double loadBest = 1e30;
    for (int run = 0; run < 20; ++run) {
        FinalizeQueryBuilderUnits();
        const auto start = Clock::now();
        InitializeQueryBuilderUnits();
        loadBest = std::min(loadBest, Seconds(start));
    }

    GetLanguageManager()->SelectLanguageForTesting(GetLanguageManager()->FindLanguage("Japanese"));
    const auto lookups = Clock::now();
    size_t total = 0;
    for (int i = 0; i < 100000; ++i)
        total += GetQBLocalizer()->GetLocalizedString(i % 2 ? "vtQBSortTypeAscending" : "vtQBErrorExecQuery", "x").size();
    const double lookupTime = Seconds(lookups);
    GetLanguageManager()->SelectLanguageForTesting(nullptr);
    FinalizeQueryBuilderUnits();

    std::printf("query-builder start-up, first (12 language files, %zu lines in 4 sections): %.2f ms\n", bytes,
                startUp * 1000);
    std::printf("query-builder start-up, best of 20 later runs: %.2f ms\n", loadBest * 1000);
    std::printf("100,000 lookups in the Japanese file (Shift-JIS decoded each time): %.1f ms (%zu bytes)\n",
                lookupTime * 1000, total);
    return 0;
}
