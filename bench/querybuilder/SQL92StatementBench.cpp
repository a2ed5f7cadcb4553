// Speed and memory of the SQL-92 dialect on whole SELECT statements at 1 MB
// and 8 MB: the SQL-92 corpus's statements and the stress shapes
// (CorpusStatementBench.h says what each kind is and what it prints).
//
//   build/bin/sql92_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR] [--corpus FILE]
//   build/bin/sql92_statement_bench --file FILE
//
// --dump writes sql92-<kind>-<MB>.sql for
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read postgres DIR/sql92-*.sql
#include "querybuilder/CorpusStatementBench.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

int main(int argc, char** argv) {
    TvtSQL92SyntaxProvider provider;
    return corpusbench::Run(argc, argv, provider, "sql92", {TW_SQL92_CORPUS});
}
