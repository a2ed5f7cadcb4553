// Speed and memory of the Firebird dialect (at 2.5) on whole SELECT
// statements, at 1 MB and 8 MB, so that the rate shows whether parsing stays
// linear (StatementBench.h has the options):
//
//   script      the statements of the dialect's corpus that it reads
//               (tests/querybuilder/dialects/firebird/corpus/statements.sql)
//   in-list     a WHERE with IN of 5,000 items
//   join-chain  60 tables joined with JOIN ... ON, every third join nested
//   plan        a PLAN JOIN over 60 tables, a SORT MERGE of two sorts
//   first-skip  FIRST and SKIP of a name before a bracketed select item
//   calls       calls nested 100 deep
//   nested      a WHERE whose condition stands in 200 brackets
//   ctes        WITH of 20 common table expressions, CASE, IIF and SUBSTRING
//
//   build/bin/firebird_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR] [--firebird FILE.fdb]
//
// With --firebird, Firebird 3 embedded prepares the same statements through
// the tests' connection over libfbclient, beside our rate (statements naming
// tables the database lacks are refused after the server has parsed them).
#include <chrono>
#include <cstring>

#include "querybuilder/InterBaseShapes.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
#include "support/FirebirdConnection.h"

namespace {

using ibshapes::N;

std::string Plan(int seed) {
    std::string s = "SELECT t0.id FROM t0 WHERE t0.id > " + N(seed) + " PLAN JOIN (t0 NATURAL";
    for (int i = 1; i < 60; ++i) s += ", t" + N(i) + (i % 4 ? " INDEX (i" + N(i) + ", j" + N(i) + ")" : " ORDER pk");
    return s + ") UNION ALL SELECT a FROM t PLAN SORT MERGE (SORT (t ORDER pk INDEX (i)), SORT (u NATURAL))";
}

std::string Ctes(int seed) {
    std::string s = "WITH c0 AS (SELECT a FROM t WHERE a > " + N(seed) + ")";
    for (int i = 1; i < 20; ++i)
        s += ", c" + N(i) + " (a) AS (SELECT CASE WHEN a > " + N(i) + " THEN IIF(a = 1, a, 0) ELSE a END FROM c" +
             N(i - 1) + ")";
    return s + " SELECT SUBSTRING(a FROM 1 FOR 2) FROM c19 ORDER BY 1 NULLS LAST";
}

// Firebird's own prepare of the statements, timed.
void TimeFirebird(TFirebirdConnection& db, const std::string& name, const Statements& statements) {
    size_t bytes = 0;
    int refused = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& s : statements) {
        bytes += s.size();
        try {
            db.Prepare(s);
        } catch (const std::exception&) {
            ++refused;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-10s %4.1f MB: Firebird 3 prepares %7.2f MB/s (%d refused)\n", name.c_str(), bytes / 1048576.0,
                bytes / seconds / 1e6, refused);
}

}  // namespace

int main(int argc, char** argv) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    std::unique_ptr<TFirebirdConnection> db;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--firebird") == 0) {
            db = std::make_unique<TFirebirdConnection>(argv[i + 1]);
            db->Open();
        }
    std::vector<statementbench::Kind> kinds = ibshapes::Kinds(Plan);
    kinds.emplace_back("ctes", Ctes);
    return statementbench::Run(argc, argv, provider, "firebird", kinds, TW_FIREBIRD_CORPUS,
                               [&](const std::string& name, const Statements& statements) {
                                   if (db) TimeFirebird(*db, name, statements);
                               });
}
