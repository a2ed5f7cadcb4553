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
//   build/bin/pgsql_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// Besides MB/s it prints the most way points one statement's parse held at
// once (the parse paths' decisions still alive), the most work units it
// spent per token, and the process's peak memory. Where libpg_query is
// installed (libpg-query-dev: PostgreSQL's own parser, through its
// documented pg_query_parse) it times that parser on the same statements.
// --dump writes the texts (pgsql-<kind>-<MB>.sql, statements separated by
// ";\n") for python3-sqlglot beside it:
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read postgres DIR/pgsql-*.sql
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "querybuilder/StatementShapes.h"

#ifdef TW_HAVE_PG_QUERY
#include <pg_query.h>
#endif

namespace {

// The corpus file's entries: blocks of non-blank lines after the header's
// comment lines.
Statements ReadCorpus(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    Statements out;
    std::string line, block;
    bool header = true;
    while (std::getline(in, line)) {
        if (header && line.rfind("-- ", 0) == 0) continue;
        header = false;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            if (!block.empty()) out.push_back(block);
            block.clear();
            continue;
        }
        block += (block.empty() ? "" : "\n") + line;
    }
    if (!block.empty()) out.push_back(block);
    return out;
}

Statements RepeatForms(size_t size, const Statements& forms) {
    Statements out;
    size_t total = 0;
    for (size_t i = 0; total < size; ++i) {
        out.push_back(forms[i % forms.size()]);
        total += out.back().size() + 2;
    }
    return out;
}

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

std::string Nested(int seed) {
    return "SELECT a FROM t WHERE " + std::string(200, '(') + "a = " + std::to_string(seed) + std::string(200, ')');
}

struct Parsed {
    bool Read = false;
    size_t WayPoints = 0;
    double WorkPerToken = 0;
};

Parsed Parse(TvtPGSQLSyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    scanner->ScanText(text);
    std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
    Parsed p;
    p.Read = parser->Parse(TvtParseEntry::SelectStatement) != nullptr;
    p.WayPoints = parser->GetWayPointsCache().GetAllocated();
    p.WorkPerToken = static_cast<double>(parser->GetWorkSpent()) / scanner->GetTokenCount();
    return p;
}

// Parses the statements one by one and prints the rates.
void Time(TvtPGSQLSyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& name,
          const Statements& statements) {
    size_t bytes = 0;
    for (const std::string& s : statements) bytes += s.size();
    int rejected = 0;
    size_t wayPoints = 0;
    double work = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& s : statements) {
        const Parsed p = Parse(provider, context, s);
        rejected += !p.Read;
        if (p.WayPoints > wayPoints) wayPoints = p.WayPoints;
        if (p.WorkPerToken > work) work = p.WorkPerToken;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-10s %4.1f MB: %6zu statements  parse %7.2f MB/s  way points %7zu  work/token %6.0f  peak %5ld MB%s\n",
                name.c_str(), bytes / 1048576.0, statements.size(), bytes / seconds / 1e6, wayPoints, work,
                PeakKilobytes() / 1024, rejected ? ("  (" + std::to_string(rejected) + " rejected)").c_str() : "");
#ifdef TW_HAVE_PG_QUERY
    int failed = 0;
    const auto p0 = std::chrono::steady_clock::now();
    for (const std::string& s : statements) {
        PgQueryParseResult r = pg_query_parse(s.c_str());
        failed += r.error != nullptr;
        pg_query_free_parse_result(r);
    }
    const double pgSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    std::printf("%-10s %4.1f MB:  libpg_query %7.2f MB/s (parse to a JSON tree)%s\n", name.c_str(),
                bytes / 1048576.0, bytes / pgSeconds / 1e6,
                failed ? ("  (" + std::to_string(failed) + " refused)").c_str() : "");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1, 8};
    std::string dump, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
        } else if (a == "--kind") {
            only = argv[i + 1];
        } else if (a == "--dump") {
            dump = argv[i + 1];
        }
    }
    TvtPGSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    Statements read;
    for (const std::string& s : ReadCorpus(TW_PGSQL_CORPUS))
        if (Parse(provider, context, s).Read) read.push_back(s);

    const struct {
        const char* Name;
        std::string (*One)(int);  // null: the corpus
    } kinds[] = {{"script", nullptr}, {"operators", Operators}, {"params", Params},        {"dollar", Dollar},
                 {"in-list", InList}, {"nested", Nested},       {"join-chain", JoinChain}};
    for (const auto& k : kinds) {
        if (!only.empty() && only != k.Name) continue;
        for (int mb : sizes) {
            const size_t size = static_cast<size_t>(mb) << 20;
            const Statements statements = k.One ? Repeat(size, k.One) : RepeatForms(size, read);
            if (!dump.empty()) {
                std::ofstream out(dump + "/pgsql-" + k.Name + "-" + std::to_string(mb) + ".sql");
                for (const std::string& s : statements) out << s << ";\n";
            }
            Time(provider, context, k.Name, statements);
        }
    }
#ifdef TW_HAVE_PG_QUERY
    pg_query_exit();
#endif
    return 0;
}
