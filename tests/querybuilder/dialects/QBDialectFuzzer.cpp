// libFuzzer entry over every registered SQL dialect: the first byte picks
// the dialect, the second the parse entry, the rest is the text. A text that
// is read is written, read again and written again: the two texts must be
// the same, and the first keep the meaning census of the text read.
//   qbdialect_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/MeaningCensus.h"

namespace {

struct Dialect {
    std::unique_ptr<TvtBaseSyntaxProvider> Provider;
    std::unique_ptr<TvtBaseSQLContext> Context;
    std::unique_ptr<TvtMeaningCensus> Census;
};

std::vector<Dialect>& Dialects() {
    static std::vector<Dialect> all = [] {
        RegisterAllDialects();
        std::vector<Dialect> v;
        const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
        for (int i = 0; i < list.GetCount(); ++i) {
            Dialect d{list.GetItem(i).Create(), std::make_unique<TvtBaseSQLContext>(), nullptr};
            d.Context->VerifyReplay = true;
            d.Context->SetSyntaxProvider(d.Provider.get());
            d.Census = std::make_unique<TvtMeaningCensus>(*d.Provider);
            v.push_back(std::move(d));
        }
        return v;
    }();
    return all;
}

const TvtParseEntry kEntries[] = {TvtParseEntry::SelectStatement, TvtParseEntry::Expression,
                                  TvtParseEntry::Condition,       TvtParseEntry::SelectItem,
                                  TvtParseEntry::FromSource,      TvtParseEntry::QualifiedName,
                                  TvtParseEntry::Identifier};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || Dialects().empty()) return 0;
    Dialect& d = Dialects()[data[0] % Dialects().size()];
    const TvtParseEntry entry = kEntries[data[1] % (sizeof(kEntries) / sizeof(kEntries[0]))];
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string written;
    try {
        TSQLBuilderFast builder;
        written = BuildNodeSQL(*ParseWithEntry(*d.Context, entry, text), builder);
    } catch (const EvtSQLError&) {
        return 0;
    }
    std::string again;
    try {
        TSQLBuilderFast builder;
        again = BuildNodeSQL(*ParseWithEntry(*d.Context, entry, written), builder);
    } catch (const EvtSQLError& e) {
        again = "refused: " + e.Message();
    }
    if (again != written) {
        std::fprintf(stderr, "%s wrote\n%s\nwhich reads back as\n%s\n", d.Provider->GetClassName(), written.c_str(),
                     again.c_str());
        std::abort();
    }
    const std::string lost = entry == TvtParseEntry::Identifier ? std::string() : d.Census->Compare(text, written);
    if (!lost.empty()) {
        std::fprintf(stderr, "%s wrote\n%s\nwhere the %s\n", d.Provider->GetClassName(), written.c_str(), lost.c_str());
        std::abort();
    }
    return 0;
}
