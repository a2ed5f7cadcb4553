// The Oracle corpus on PostgreSQL 15 (a private server on a Unix socket,
// started once for the program, skipped with the reason when it is not
// installed): the statements of the subset PostgreSQL shares with Oracle and
// our texts of them return the same rows over the sample database's tables
// (corpus/postgresql.ran lists which run).

#include <gtest/gtest.h>

#include "ORACLECorpus.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "support/LiveServers.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const char* const kDatabase = "oracle_rows";

// The SQL that makes the sample database's tables the corpus reads, and its
// view, in PostgreSQL: each CREATE statement as SQLite keeps it, its types in
// PostgreSQL's names (Oracle has no boolean: the flag stays a number), then
// each table's rows.
const char* const kCopyScript = R"PY(
import re, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
types = {'DATETIME': 'timestamp', 'BOOLEAN': 'integer'}
names = ('customers', 'orders', 'order_lines', 'order \'details"', 'customer_totals')
def literal(v):
    if v is None:
        return 'NULL'
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    return repr(v)
for name in names:
    kind, sql = db.execute('SELECT type, sql FROM sqlite_master WHERE name = ?', (name,)).fetchone()
    print(re.sub(r'\b(%s)\b' % '|'.join(types), lambda m: types[m.group(1)], sql) + ';')
    if kind == 'table':
        quoted = '"%s"' % name.replace('"', '""')
        for row in db.execute('SELECT * FROM ' + quoted):
            print('INSERT INTO %s VALUES (%s);' % (quoted, ', '.join(literal(v) for v in row)))
)PY";

// PostgreSQL with the sample database, set up once for the program.
liveservers::Server& Postgres() {
    liveservers::Server& pg = liveservers::PostgreSQL();
    static const bool loaded = [&] {
        if (!pg.Available) return false;
        testsupport::TempDir dir;
        const testsupport::CommandResult script =
            testsupport::RunPython(kCopyScript, {testsupport::BuildSampleDatabase(dir).path});
        if (script.exitCode != 0) throw std::runtime_error("the copy script failed: " + script.err);
        pg.Client(std::string("CREATE DATABASE ") + kDatabase);
        pg.Client(script.out, kDatabase);
        return true;
    }();
    (void)loaded;
    return pg;
}

TEST(ORACLELive, PostgresReturnsTheSameRowsForOurStatements) {
    liveservers::Server& pg = Postgres();
    TvtOracleSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kOracleCorpus);
    TvtClientRows rows("postgresql", [&pg](const std::vector<std::string>& sqls) { return pg.ClientEach(sqls, kDatabase); }, 1,
                       pg.Available ? std::string() : pg.Reason);
    CheckCorpusRows(kOracleCorpus, texts, rows);
}

// And the texts the designer's edits write of them.
TEST(ORACLELive, PostgresReturnsTheSameRowsForTheDesignersEdits) {
    liveservers::Server& pg = Postgres();
    TvtOracleSyntaxProvider provider;
    TvtClientRows rows("postgresql", [&pg](const std::vector<std::string>& sqls) { return pg.ClientEach(sqls, kDatabase); }, 1,
                       pg.Available ? std::string() : pg.Reason);
    CheckCorpusEditRows(kOracleCorpus, CheckCorpusEdits(provider, kOracleCorpus), rows);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST(ORACLELive, SequencesOfGesturesGiveTheRowsMeant) {
    liveservers::Server& pg = Postgres();
    TvtOracleSyntaxProvider provider;
    TvtClientRows rows("postgresql", [&pg](const std::vector<std::string>& sqls) { return pg.ClientEach(sqls, kDatabase); }, 1,
                       pg.Available ? std::string() : pg.Reason);
    CheckCorpusSequences(provider, kOracleCorpus, &rows);
}

}  // namespace
