// Speed and memory of the SQL-92 dialect on whole SELECT statements, at
// 1 MB and 8 MB, so that the rate shows whether parsing stays linear:
//
//   script      the statements of the dialect's corpus that it reads
//               (tests/querybuilder/dialects/sql92/corpus/statements.sql),
//               over and over, parsed one by one
//   in-list     a WHERE with IN of 5,000 items
//   nested      a WHERE whose condition stands in 200 brackets
//   join-chain  statements joining 60 tables each
//
//   build/bin/sql92_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR] [--corpus FILE]
//   build/bin/sql92_statement_bench --file FILE
//
// Besides MB/s it prints the most way points one statement's parse held at
// once (the parse paths' decisions still alive) and the process's peak
// memory: run one kind per process (--kind) for a figure of that kind alone.
// --dump writes the texts (sql92-<kind>-<MB>.sql, statements separated by
// ";\n") for python3-sqlglot beside it:
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read postgres DIR/sql92-*.sql
// and --file times a file of that form (the statements a peer reads, say).
#include <string>

#include "querybuilder/DialectStatementBench.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

int main(int argc, char** argv) {
    TvtSQL92SyntaxProvider provider;
    return RunStatementBench(argc, argv, provider, "sql92", TW_SQL92_CORPUS,
                             {{"script", nullptr}, {"in-list", InList}, {"nested", NestedCondition}, {"join-chain", JoinChain}});
}
