// libFuzzer entry over every registered SQL dialect: the first byte picks
// the dialect, the second the parse entry, the rest is the text. A text that
// is read is written, read again and written again: the two texts must be
// the same, the second reading have the outline of the first (two tokens
// written together must not read as one), and the written text keep the
// meaning census of the text read.
//   qbdialect_fuzzer -max_total_time=60
// QBFUZZ_DIALECT=<provider class> (TvtPGSQLSyntaxProvider, say) fuzzes that
// dialect only; the first byte is then read but not used.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/DialectKit.h"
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
        const char* only = std::getenv("QBFUZZ_DIALECT");
        for (int i = 0; i < list.GetCount(); ++i) {
            Dialect d{list.GetItem(i).Create(), std::make_unique<TvtBaseSQLContext>(), nullptr};
            if (only && *only && d.Provider->GetClassName() != std::string(only)) continue;
            d.Context->VerifyReplay = true;
            d.Context->SetSyntaxProvider(d.Provider.get());
            d.Census = std::make_unique<TvtMeaningCensus>(*d.Provider);
            v.push_back(std::move(d));
        }
        if (v.empty()) {
            std::fprintf(stderr, "no dialect %s\n", only ? only : "");
            std::exit(2);
        }
        return v;
    }();
    return all;
}

const TvtParseEntry kEntries[] = {TvtParseEntry::SelectStatement, TvtParseEntry::Expression,
                                  TvtParseEntry::Condition,       TvtParseEntry::SelectItem,
                                  TvtParseEntry::FromSource,      TvtParseEntry::QualifiedName,
                                  TvtParseEntry::Identifier};

// A text as a report shows it: a NUL or another control character would cut
// it short or hide, so each is written as \xNN.
std::string Shown(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || Dialects().empty()) return 0;
    Dialect& d = Dialects()[data[0] % Dialects().size()];
    const TvtParseEntry entry = kEntries[data[1] % (sizeof(kEntries) / sizeof(kEntries[0]))];
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string written, outline;
    try {
        TSQLBuilderFast builder;
        std::unique_ptr<TastNode> tree = ParseWithEntry(*d.Context, entry, text);
        written = BuildNodeSQL(*tree, builder);
        outline = SpellingFreeShape(*tree);
    } catch (const EvtSQLError&) {
        return 0;
    }
    std::string again, outlineAgain;
    try {
        TSQLBuilderFast builder;
        std::unique_ptr<TastNode> tree = ParseWithEntry(*d.Context, entry, written);
        again = BuildNodeSQL(*tree, builder);
        outlineAgain = SpellingFreeShape(*tree);
    } catch (const EvtSQLError& e) {
        again = "refused: " + e.Message();
    }
    if (again != written) {
        std::fprintf(stderr, "%s wrote\n%s\nwhich reads back as\n%s\n", d.Provider->GetClassName(),
                     Shown(written).c_str(), Shown(again).c_str());
        std::abort();
    }
    if (outlineAgain != outline) {
        std::fprintf(stderr, "%s wrote\n%s\nwhich reads as\n%s\nnot as\n%s\n", d.Provider->GetClassName(),
                     Shown(written).c_str(), Shown(outlineAgain).c_str(), Shown(outline).c_str());
        std::abort();
    }
    const std::string lost = entry == TvtParseEntry::Identifier ? std::string() : d.Census->Compare(text, written);
    if (!lost.empty()) {
        std::fprintf(stderr, "%s wrote\n%s\nwhere the %s\n", d.Provider->GetClassName(), Shown(written).c_str(),
                     Shown(lost).c_str());
        std::abort();
    }
    return 0;
}
