// Speed and memory of the InterBase dialect on whole SELECT statements, at
// 1 MB and 8 MB, so that the rate shows whether parsing stays linear
// (DialectStatementBench.h has the options):
//
//   script      the statements of the dialect's corpus that it reads
//               (tests/querybuilder/dialects/interbase/corpus/statements.sql)
//   in-list     a WHERE with IN of 5,000 items
//   join-chain  60 tables joined with JOIN ... ON, every third join nested
//               (a JOIN b JOIN c ON .. ON ..)
//   plan        a PLAN over 60 tables, JOIN, SORT and MERGE nested in it
//   first-skip  FIRST and SKIP of a name before a bracketed select item (two
//               readings for a token) and 200 items after
//   calls       calls nested 100 deep
//   nested      a WHERE whose condition stands in 200 brackets
//
//   build/bin/interbase_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read "" DIR/interbase-*.sql
#include <string>

#include "querybuilder/DialectStatementBench.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

std::string N(int i) { return std::to_string(i); }

std::string IBJoinChain(int seed) {
    std::string s = "SELECT t0.id";
    for (int i = 1; i < 60; ++i) s += ", t" + N(i) + ".c" + N(seed % 7);
    s += " FROM t0";
    for (int i = 1; i < 60; i += 3)
        s += " JOIN t" + N(i) + " LEFT JOIN t" + N(i + 1) + " ON t" + N(i + 1) + ".id = t" + N(i) + ".id ON t" +
             N(i) + ".id = t0.id INNER JOIN t" + N(i + 2) + " AS x" + N(i) + " ON x" + N(i) + ".id = t" + N(i) + ".id";
    return s + " WHERE t0.id > " + N(seed);
}

std::string Plan(int seed) {
    std::string s = "SELECT t0.id FROM t0 WHERE t0.id > " + N(seed) + " PLAN JOIN (t0 NATURAL";
    for (int i = 1; i < 60; ++i) {
        if (i % 10 == 0)
            s += ", SORT MERGE (SORT (t" + N(i) + " ORDER pk" + N(i) + "), SORT (u" + N(i) + " NATURAL))";
        else
            s += ", t" + N(i) + " INDEX (i" + N(i) + ", j" + N(i) + ")";
    }
    return s + ")";
}

std::string FirstSkip(int seed) {
    std::string s = "SELECT FIRST n" + N(seed % 5) + " SKIP k (a + " + N(seed) + ")";
    for (int i = 0; i < 200; ++i) s += ", f" + N(i) + " (c" + N(i) + ")";
    return s + " FROM t";
}

std::string Calls(int seed) {
    std::string s = "SELECT ";
    for (int i = 0; i < 100; ++i) s += "f" + N(i) + "(";
    s += N(seed);
    for (int i = 0; i < 100; ++i) s += ", x)";
    return s + " FROM t";
}

std::string Nested(int seed) {
    return "SELECT a FROM t WHERE " + std::string(200, '(') + "a = " + N(seed) + std::string(200, ')');
}

}  // namespace

int main(int argc, char** argv) {
    TvtIBSyntaxProvider provider;
    return RunStatementBench(argc, argv, provider, "interbase", TW_INTERBASE_CORPUS,
                             {{"script", nullptr},
                              {"in-list", InList},
                              {"join-chain", IBJoinChain},
                              {"plan", Plan},
                              {"first-skip", FirstSkip},
                              {"calls", Calls},
                              {"nested", Nested}});
}
