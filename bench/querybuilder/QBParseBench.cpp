// Speed of the query-builder base: scanning, recognising all paths at once
// and replaying the chosen one, on a 200 KB SELECT of the test dialect.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "querybuilder/BenchStatement.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

template <class F>
double MegabytesPerSecond(size_t bytes, F&& run) {
    using Clock = std::chrono::steady_clock;
    run();  // warm-up
    int rounds = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        run();
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 2.0);
    return static_cast<double>(bytes) * rounds / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t kb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string text = MakeStatement(kb * 1024);
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);

    // "qb_parse_bench <KB> parse [ROUNDS]" times the parse alone (for
    // profiling); with ROUNDS it runs exactly that many parses, so that
    // instruction counts compare between builds.
    if (argc > 2 && std::string(argv[2]) == "parse") {
        if (argc > 3) {
            const int rounds = std::atoi(argv[3]);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < rounds; ++i) context.ParseSelectStatement(text);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("parse: %8.2f MB/s (%d rounds)\n", static_cast<double>(text.size()) * rounds / seconds / 1e6,
                        rounds);
            return 0;
        }
        std::printf("parse: %8.2f MB/s\n", MegabytesPerSecond(text.size(), [&] { context.ParseSelectStatement(text); }));
        return 0;
    }
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    const double scan = MegabytesPerSecond(text.size(), [&] { scanner->ScanText(text); });
    const double parse = MegabytesPerSecond(text.size(), [&] { context.ParseSelectStatement(text); });
    auto tree = context.ParseSelectStatement(text);
    TSQLBuilderPiped piped;
    const double write = MegabytesPerSecond(text.size(), [&] { BuildNodeSQL(*tree, piped); });

    std::printf("statement: %zu bytes, %d tokens\n", text.size(), scanner->GetTokenCount());
    std::printf("scan:  %8.2f MB/s\n", scan);
    std::printf("parse: %8.2f MB/s (scan, recognise, replay, build)\n", parse);
    std::printf("write: %8.2f MB/s (piped builder, margin 80)\n", write);
    return 0;
}
