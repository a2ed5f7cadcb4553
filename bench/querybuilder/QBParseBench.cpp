// Speed of the query-builder base: scanning, recognising all paths at once
// and replaying the chosen one, on a 200 KB SELECT of the test dialect, in
// the two ways pg_parse_bench times PostgreSQL's parser on the same text.
// The test dialect's grammar (testkit) is far smaller than a shipped
// dialect's: the shipped dialects' figures on the same SELECT come from
// their statement benches (`qb_parse_bench KB text FORM > F`, then
// `<dialect>_statement_bench --file F`; docs/benchmarks.md lists them).
//   - raw: the parse alone into our syntax tree (pg_query_raw_parse's work);
//   - json: the parse and the tree written out as text by DumpTree, the
//     counterpart of pg_query_parse's tree as JSON.
// Both run under the malloc settings pg_parse_bench uses (SameMallocSettings).
//
//   qb_parse_bench [KB]                   (200) scan, raw, json and write
//   qb_parse_bench KB parse|dump [ROUNDS] the raw parse (parse) or the parse
//                                         and dump (dump) alone; with ROUNDS
//                                         exactly that many, so that
//                                         instruction counts compare between
//                                         builds and with pg_parse_bench
//   qb_parse_bench KB text [FORM]         writes the SELECT, ended by ";\n",
//                                         in the form a dialect reads:
//                                         standard (SQL Server's brackets),
//                                         postgres (double quotes, AS),
//                                         access, mysql, interbase
#include <cstdio>
#include <cstdlib>
#include <string>

#include "querybuilder/BenchStatement.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtTreeDump.h"

namespace {

template <class F>
double MegabytesPerSecond(size_t bytes, F&& run) {
    run();  // warm-up
    int rounds = 0;
    const double start = CpuSeconds();
    double seconds = 0;
    do {
        run();
        ++rounds;
        seconds = CpuSeconds() - start;
    } while (seconds < 2.0);
    return static_cast<double>(bytes) * rounds / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mallocLine = SameMallocSettings();
    const size_t kb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string text = MakeStatement(kb * 1024);
    TestSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const auto raw = [&] { context.ParseSelectStatement(text); };
    const auto json = [&] { DumpTree(*context.ParseSelectStatement(text)); };

    const std::string way = argc > 2 ? argv[2] : "";
    if (way == "text") {
        const std::string form = argc > 3 ? argv[3] : "standard";
        const StatementForm f = form == "postgres"    ? StatementForm::Postgres
                                : form == "access"    ? StatementForm::Access
                                : form == "mysql"     ? StatementForm::MySQL
                                : form == "interbase" ? StatementForm::InterBase
                                                      : StatementForm::Standard;
        std::printf("%s;\n", MakeStatement(kb * 1024, f).c_str());
        return 0;
    }
    // Said first, so that no figure below is read as a shipped dialect's.
    std::printf("grammar: the test dialect's (testkit), not a shipped dialect's\n");
    if (way == "parse" || way == "dump") {
        const auto run = [&] { way == "parse" ? raw() : json(); };
        if (argc > 3) {
            const int rounds = std::atoi(argv[3]);
            const double start = CpuSeconds();
            for (int i = 0; i < rounds; ++i) run();
            const double seconds = CpuSeconds() - start;
            std::printf("%s: %8.2f MB/s (%d rounds)\n", way.c_str(),
                        static_cast<double>(text.size()) * rounds / seconds / 1e6, rounds);
            return 0;
        }
        std::printf("%s: %8.2f MB/s\n", way.c_str(), MegabytesPerSecond(text.size(), run));
        return 0;
    }
    auto scanner = TvtBaseScanner::Create<TestScanner>();
    const double scan = MegabytesPerSecond(text.size(), [&] { scanner->ScanText(text); });
    const double parse = MegabytesPerSecond(text.size(), raw);
    const double dump = MegabytesPerSecond(text.size(), json);
    auto tree = context.ParseSelectStatement(text);
    TSQLBuilderPiped piped;
    const double write = MegabytesPerSecond(text.size(), [&] { BuildNodeSQL(*tree, piped); });

    std::printf("statement: %zu bytes, %d tokens\n", text.size(), scanner->GetTokenCount());
    std::printf("%s\n", mallocLine.c_str());
    std::printf("scan:  %8.2f MB/s\n", scan);
    std::printf("raw:   %8.2f MB/s (scan, recognise, replay, build the tree)\n", parse);
    std::printf("json:  %8.2f MB/s (raw, then the tree as text by DumpTree)\n", dump);
    std::printf("write: %8.2f MB/s (piped builder, margin 80)\n", write);
    return 0;
}
