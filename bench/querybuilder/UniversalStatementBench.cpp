// Speed and memory of the universal dialect on whole SELECT statements at
// 1 MB and 8 MB (StatementBench.h prints MB/s, the peak way points of one
// parse and peak memory), so that the rate shows whether parsing stays linear:
//
//   script      the statements of the SQL-92 corpus and of the universal
//               corpus that the dialect reads, over and over
//   in-list     a WHERE with IN of 5,000 items
//   nested      a WHERE whose condition stands in 200 brackets
//   join-chain  statements joining 60 tables each
//   calls       calls nested 50 deep, the innermost holding a condition as
//               its first argument
//
//   build/bin/universal_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//   build/bin/universal_statement_bench --detect CONNECTION [--rounds N]
//
// --dump writes universal-<kind>-<MB>.sql for
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read postgres DIR/universal-*.sql
// --detect times server detection (the probes the server gets before its
// descriptor answers 2) over an ODBC connection string, and over a
// recorded connection that refuses every probe (an unknown server, no
// network in between).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "StatementBench.h"
#include "platform/db/OdbcConnection.h"
#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

// The corpus statements the dialect reads.
Statements& Corpus() {
    static Statements read;
    return read;
}

std::string Calls(int seed) {
    std::string call = "a = " + std::to_string(seed);
    for (int i = 0; i < 50; ++i) call = "f" + std::to_string(i) + "(" + call + ", " + std::to_string(i) + ")";
    return "SELECT " + call + " AS x FROM t";
}

const char* const kServerNames[] = {"SQL Server", "Access",    "MySQL", "Oracle",   "PostgreSQL", "Firebird",
                                    "InterBase",  "DB2",       "Sybase", "Informix", "SQLite",     "unknown"};

void TimeDetection(const char* what, TDbConnection& db, int rounds) {
    TvtOdbcMetadataProvider metadata(&db);
    TvtUniversalSyntaxProvider dialect;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&dialect);
    context.SetMetadataProvider(&metadata);
    const TvtServerDescriptor* found = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) found = &dialect.DetectServer(context);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("detection  %-20s %-10s %8.2f ms per detection (%d rounds)\n", what,
                kServerNames[found->ServerType()], ms / rounds, rounds);
}

}  // namespace

int main(int argc, char** argv) {
    std::string detect;
    int rounds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--detect") detect = argv[i + 1];
        if (std::string(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    }
    if (!detect.empty()) {
        TOdbcConnection live;
        live.SetOdbcConnectionString(detect);
        live.Open();
        TimeDetection("the server", live, rounds);
        TScriptedConnection refusing;
        refusing.Open();
        TimeDetection("a recorded refusal", refusing, rounds);
        return 0;
    }
    TvtUniversalSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    for (const char* file : {TW_SQL92_CORPUS, TW_UNIVERSAL_CORPUS})
        for (const std::string& s : ReadCorpus(file)) {
            try {
                context.ParseSelectStatement(s);
            } catch (const EvtSQLError&) {
                continue;
            }
            Corpus().push_back(s);
        }
    return statementbench::Run(argc, argv, provider, "universal",
                               {{"script", [](size_t n) { return RepeatForms(n, Corpus()); }},
                                {"in-list", shapes::InList},
                                {"nested", shapes::NestedCondition},
                                {"join-chain", shapes::JoinChain},
                                {"calls", Calls}});
}
