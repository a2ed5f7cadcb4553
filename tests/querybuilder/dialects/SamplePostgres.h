#pragma once
// The sample database (tests/fixtures/sample_db.py) on the private PostgreSQL
// 15 of the test program, for the dialects' rows checks: its tables in
// PostgreSQL's types with the same rows, made once per program.

#include <stdexcept>
#include <string>

#include "querybuilder/dialects/DialectKit.h"
#include "support/LiveServers.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

// The fixture database: its name needs quotes; the information_schema views'
// functions and domains are found after its own tables.
inline const char* const kSamplePostgresDatabase = "Tarn Db";

// The sample database's tables that the corpus reads, in PostgreSQL's types,
// with the rows of tests/fixtures/sample_db.py (read from the SQLite file it
// builds), and a schema and a table named with an apostrophe.
inline const char* const kSamplePostgresLoadScript = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print('''
CREATE TABLE customers (id integer PRIMARY KEY, name varchar(40) NOT NULL, city text, active boolean, created date,
                        credit decimal(12,2));
CREATE TABLE orders (id integer PRIMARY KEY, customer_id integer NOT NULL REFERENCES customers(id),
                     ordered timestamp, total numeric(18,4), note text);
CREATE TABLE order_lines (order_id integer NOT NULL REFERENCES orders(id), line_no integer NOT NULL,
                          product varchar(30), qty integer, price real, PRIMARY KEY (order_id, line_no));
CREATE TABLE "order 'details""" ("line id" integer PRIMARY KEY, "the ""text""" varchar(20));
CREATE SCHEMA "o'schema";
CREATE TABLE "o'schema"."it's" ("key a" integer, "key b" varchar(10), note text, amount numeric(10,3) NOT NULL,
                                PRIMARY KEY ("key b", "key a"));''')
def literal(value, boolean):
    if value is None:
        return 'NULL'
    if boolean:
        return 'TRUE' if value else 'FALSE'
    if isinstance(value, str):
        return "'" + value.replace("'", "''") + "'"
    return repr(value)
for table in ('customers', 'orders', 'order_lines', 'order \'details"'):
    cursor = db.execute('SELECT * FROM "%s"' % table.replace('"', '""'))
    names = [d[0] for d in cursor.description]
    for row in cursor:
        values = ', '.join(literal(v, n == 'active') for v, n in zip(row, names))
        print('INSERT INTO "%s" VALUES (%s);' % (table.replace('"', '""'), values))
print('''CREATE VIEW customer_totals AS
    SELECT c.id AS customer_id, c.name AS name, COUNT(o.id) AS order_count, SUM(o.total) AS total
    FROM customers c LEFT JOIN orders o ON o.customer_id = c.id
    GROUP BY c.id, c.name;''')
)PY";

// PostgreSQL with the fixture database, set up once for the program (the
// server skipped with its reason where it is not installed).
inline liveservers::Server& SamplePostgres() {
    liveservers::Server& pg = liveservers::PostgreSQL();
    static const bool loaded = [&] {
        if (!pg.Available) return false;
        testsupport::TempDir dir;
        const testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir);
        const testsupport::CommandResult script = testsupport::RunPython(kSamplePostgresLoadScript, {sample.path});
        if (script.exitCode != 0) throw std::runtime_error("the load script failed: " + script.err);
        pg.Client("CREATE DATABASE \"Tarn Db\"");
        pg.Client("ALTER DATABASE \"Tarn Db\" SET search_path TO public, information_schema");
        pg.Client(script.out, kSamplePostgresDatabase);
        return true;
    }();
    (void)loaded;
    return pg;
}

inline TvtClientRows SamplePostgresRows(liveservers::Server& pg) {
    return TvtClientRows("postgresql",
                         [&pg](const std::vector<std::string>& sqls) { return pg.ClientEach(sqls, kSamplePostgresDatabase); }, 1,
                         pg.Available ? std::string() : pg.Reason);
}
