// Speed and memory of the PostgreSQL dialect on whole SELECT statements, at
// 1 MB and 8 MB, so that the rate shows whether parsing stays linear:
//
//   script      the statements of the dialect's corpus that it reads
//               (tests/querybuilder/dialects/postgresql/corpus/statements.sql),
//               over and over, parsed one by one
//   operators   conditions of operator tokens, OPERATOR(...), casts,
//               subscripts, quantified comparisons and pattern tests
//   params      statements of 1,000 positional parameters $n each
//   dollar      dollar-quoted bodies with '$' signs inside
//   in-list     a WHERE with IN of 5,000 items
//   nested      a WHERE whose condition stands in 200 brackets
//   join-chain  statements joining 60 tables each
//
//   build/bin/pgsql_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR] [--file FILE]
//
// DialectStatementBench.h says what is printed. Where libpg_query is installed
// (libpg-query-dev: PostgreSQL's own parser, through its documented
// pg_query_parse) it times that parser on the same statements. --dump writes
// the texts (pgsql-<kind>-<MB>.sql, statements separated by ";\n") for
// python3-sqlglot beside it:
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read postgres DIR/pgsql-*.sql
#include <cstdio>
#include <string>

#include "querybuilder/StatementBench.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

#ifdef TW_HAVE_PG_QUERY
#include <pg_query.h>
#endif

namespace {

std::string Operators(int seed) {
    const std::string n = std::to_string(seed);
    std::string s = "SELECT a.x || '-' || a.y AS z, a.tags[1:2] AS t FROM a WHERE ";
    for (int i = 0; i < 40; ++i) {
        const std::string k = std::to_string(i);
        if (i) s += i % 4 ? " AND " : "\n OR ";
        switch (i % 5) {
            case 0: s += "a.c" + k + " ~~* 'p" + n + "%'"; break;
            case 1: s += "a.r" + k + " @> ARRAY_F(" + k + ") OPERATOR(pg_catalog.&&) a.s" + k; break;
            case 2: s += "a.v" + k + "::numeric(10,2) >= " + n + ".5 + a.w" + k + " * 2 ^ 3"; break;
            case 3: s += "a.q" + k + " <> ANY (a.arr" + k + ")"; break;
            default: s += "a.b" + k + " IS NOT NULL AND a.t" + k + " NOT ILIKE 'x" + n + "'"; break;
        }
    }
    return s;
}

std::string Params(int seed) {
    std::string s = "SELECT a FROM t WHERE b = " + std::to_string(seed) + " AND a IN (";
    for (int i = 1; i <= 1000; ++i) s += (i > 1 ? ", $" : "$") + std::to_string(i);
    return s + ")";
}

std::string Dollar(int seed) {
    const std::string n = std::to_string(seed);
    std::string body;
    for (int i = 0; i < 40; ++i) body += "line " + std::to_string(i) + " costs $" + n + ", it's 'quoted'\n";
    return "SELECT $body$" + body + "$body$ AS a, $$" + body + "$$ AS b, $x" + n + "$ $" + n + " $x" + n + "$ AS c";
}

#ifdef TW_HAVE_PG_QUERY
// Whether libpg_query has run: pg_query_exit() frees what its first parse
// set up, and crashes when no parse ever did (a run with --file, or with a
// --kind no kind has).
bool pgQueryUsed = false;

void PgQuery(const std::string& kind, const Statements& statements) {
    pgQueryUsed = true;
    size_t bytes = 0;
    int refused = 0;
    const double t0 = CpuSeconds();
    for (const std::string& s : statements) {
        bytes += s.size();
        PgQueryParseResult r = pg_query_parse(s.c_str());
        refused += r.error != nullptr;
        pg_query_free_parse_result(r);
    }
    const double seconds = CpuSeconds() - t0;
    std::printf("%-10s %4.1f MB: libpg_query %7.2f MB/s (parse to a JSON tree)%s\n", kind.c_str(),
                bytes / 1048576.0, bytes / seconds / 1e6,
                refused ? ("  (" + std::to_string(refused) + " refused)").c_str() : "");
}
#endif

}  // namespace

int main(int argc, char** argv) {
    TvtPGSQLSyntaxProvider provider;
    statementbench::Beside beside;
#ifdef TW_HAVE_PG_QUERY
    beside = PgQuery;
#endif
    const int result = statementbench::Run(argc, argv, provider, "pgsql",
                                           {statementbench::Kind("script"),
                                            {"operators", Operators},
                                            {"params", Params},
                                            {"dollar", Dollar},
                                            {"in-list", shapes::InList},
                                            {"nested", shapes::NestedCondition},
                                            {"join-chain", shapes::JoinChain},
                                            {"deep-casts", shapes::DeepCasts},
                                            {"deep-subscripts", shapes::DeepSubscripts}},
                                           TW_PGSQL_CORPUS, beside);
#ifdef TW_HAVE_PG_QUERY
    if (pgQueryUsed) pg_query_exit();
#endif
    return result;
}
