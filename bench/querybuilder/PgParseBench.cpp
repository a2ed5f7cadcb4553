// The peer of qb_parse_bench: PostgreSQL's own parser (libpg_query) reading
// the same SELECT, quoted the PostgreSQL way, in two ways, each printed in
// MB/s with what it includes:
//   - json: pg_query_parse, its documented call: the parse and the tree
//     printed as JSON;
//   - raw: pg_query_raw_parse, the raw parse alone into PostgreSQL's own
//     nodes (the same work qb_parse_bench's parse does), declared for
//     libpg_query's own use beside it; the tree is freed with its memory
//     context.
// Both run under the malloc settings of qb_parse_bench (SameMallocSettings).
//
//   pg_parse_bench [KB]     (200)
//   pg_parse_bench KB raw|json ROUNDS
//     runs exactly that many parses of one way and prints nothing else, so
//     that its CPU time compares with "qb_parse_bench KB parse|dump ROUNDS".
#include <pg_query.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "querybuilder/BenchStatement.h"

// libpg_query's raw parse, as its internal header declares it (which needs
// PostgreSQL's server headers to compile): the tree and the error, in a
// memory context the caller enters and leaves.
extern "C" {
struct TPgRawParse {
    void* tree;
    char* stderrBuffer;
    PgQueryError* error;
};
TPgRawParse pg_query_raw_parse(const char* input);
void* pg_query_enter_memory_context();
void pg_query_exit_memory_context(void* context);
}

namespace {

// MB/s of `parse` on `text` over two seconds of CPU time, after one warm-up run.
double Rate(const std::string& text, const std::function<void()>& parse)
{
    parse();
    int rounds = 0;
    const double start = CpuSeconds();
    double seconds = 0;
    do {
        parse();
        ++rounds;
        seconds = CpuSeconds() - start;
    } while (seconds < 2.0);
    return static_cast<double>(text.size()) * rounds / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mallocLine = SameMallocSettings();
    const size_t kb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string text = MakeStatement(kb * 1024, StatementForm::Postgres);
    const auto parseJson = [&] {
        PgQueryParseResult r = pg_query_parse(text.c_str());
        if (r.error) {
            std::fprintf(stderr, "libpg_query: %s at %d\n", r.error->message, r.error->cursorpos);
            std::exit(1);
        }
        pg_query_free_parse_result(r);
    };
    const auto parseRaw = [&] {
        void* context = pg_query_enter_memory_context();
        const TPgRawParse r = pg_query_raw_parse(text.c_str());
        if (r.error) {
            std::fprintf(stderr, "libpg_query raw parse: %s at %d\n", r.error->message, r.error->cursorpos);
            std::exit(1);
        }
        pg_query_exit_memory_context(context);
    };
    if (argc > 3) {
        const bool raw = std::string(argv[2]) == "raw";
        const int rounds = std::atoi(argv[3]);
        for (int i = 0; i < rounds; ++i) raw ? parseRaw() : parseJson();
        // It frees what a first parse set up, and crashes where none ran.
        if (rounds > 0) pg_query_exit();
        return 0;
    }
    const double json = Rate(text, parseJson);
    const double raw = Rate(text, parseRaw);
    std::printf("text           %zu bytes\n", text.size());
    std::printf("%s\n", mallocLine.c_str());
    std::printf("json           %.1f MB/s (pg_query_parse: parse and the tree as JSON)\n", json);
    std::printf("raw            %.1f MB/s (pg_query_raw_parse: the raw parse alone)\n", raw);
    pg_query_exit();
    return 0;
}
