// The peer of qb_parse_bench: PostgreSQL's own parser (libpg_query, through
// its documented pg_query_parse) reading the same SELECT, quoted the
// PostgreSQL way. Prints MB/s.
//
//   pg_parse_bench [KB]     (200)
#include <pg_query.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "querybuilder/BenchStatement.h"

int main(int argc, char** argv) {
    const size_t kb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string text = MakeStatement(kb * 1024, true);
    auto parse = [&] {
        PgQueryParseResult r = pg_query_parse(text.c_str());
        if (r.error) {
            std::fprintf(stderr, "libpg_query: %s at %d\n", r.error->message, r.error->cursorpos);
            std::exit(1);
        }
        pg_query_free_parse_result(r);
    };
    using Clock = std::chrono::steady_clock;
    parse();  // warm-up
    int rounds = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        parse();
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 2.0);
    std::printf("text           %zu bytes\n", text.size());
    std::printf("libpg_query    %.1f MB/s (parse to a JSON tree)\n", static_cast<double>(text.size()) * rounds / seconds / 1e6);
    pg_query_exit();
    return 0;
}
