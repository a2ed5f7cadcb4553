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
#include "querybuilder/InterBaseShapes.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

using ibshapes::N;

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

}  // namespace

int main(int argc, char** argv) {
    TvtIBSyntaxProvider provider;
    return RunStatementBench(argc, argv, provider, "interbase", TW_INTERBASE_CORPUS,
                             {{"script", nullptr},
                              {"in-list", InList},
                              {"join-chain", ibshapes::JoinChain},
                              {"plan", Plan},
                              {"first-skip", ibshapes::FirstSkip},
                              {"calls", ibshapes::Calls},
                              {"nested", ibshapes::Nested}});
}
