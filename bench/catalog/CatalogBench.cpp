// The SQL Server catalog at scale, and the script runner beside sqlite3:
//   - a generated SQL Server 2008 R2 catalog (from the recorded queries of
//     tests/fixtures/catalog/ddl2008r2.conv) of 1,000 and 10,000 tables, each
//     with 10 columns, 3 indexes, 2 checks, 1 trigger and 2 foreign keys,
//     loaded in bulk (catalog rows per second) and then scripted (create
//     scripts per second), with the peak memory of the whole run;
//   - generated catalogs of 1,000 and 10,000 stored procedures (SQL Server
//     2000: definitions over five stored rows, ten parameters with defaults
//     read from the header) and user-defined functions (SQL Server 2008 R2:
//     ten parameters each, every fourth a table function with two result
//     columns and a two-column primary key), loaded in bulk (rows per
//     second) and scripted, with the peak memory;
//   - 1,000 and 10,000 stored reports (1 KB each) beside as many report
//     files, loaded into one list (reports per second, peak memory);
//   - one XML schema collection of 2,000 and of 20,000 components (complex
//     types with a sequence of an element typed by a simple type with
//     facets) whose XSD text is rebuilt from the recorded component rows,
//     one set of detail queries per component (rows per second, peak
//     memory);
//   - a script of 10,000 statements separated by GO run through the script
//     runner inside one transaction on a SQLite database (SQLite's ODBC
//     driver, the splitter of SQL Server), beside the sqlite3 tool running
//     the same statements in one transaction; and 1,000 statements run one by
//     one (each its own commit) by both.
//
//   - 500 and 1,000 SQL Server 2000 principals with 200 object grants each
//     (sysprotects rows with column bitmaps, column names 20 tables a query)
//     and 250 and 500 partition functions with 1,000 boundary values each,
//     loaded in bulk (catalog rows per second, peak memory);
//
//   catalog_bench [tables...]
//
// Each figure comes from a child process of its own, so its peak resident
// size (ru_maxrss) is its own.

#include "catalog/MSPartitions.h"
#include "catalog/MSPrincipals.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/MSSchemas.h"
#include "catalog/MSStorage.h"
#include "catalog/ScriptRunner.h"
#include "platform/db/OdbcConnection.h"
#include "platform/db/ScriptedConnection.h"
#include "platform/sys/Files.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What a measured child hands back. The meaning of the two figures depends on the work:
// LoadAndScript gives catalog rows and seconds of scripting, LoadReports gives the number of
// reports, RebuildXmlSchema gives rows and the resident KB before its rebuild. The values count
// only when ok is set.
struct Result {
    double seconds = 0;  // of the measured work, as the child reports it
    double figures[2] = {0, 0};
    // The unit is KB because Linux reports ru_maxrss that way.
    long peakKb = 0;
    bool ok = false;
};

// Runs `work` in a child, which reports its seconds and two figures.
template <class F>
Result InChild(F work) {
    // The pipe must exist before the fork so that both processes hold its ends. The child writes
    // three doubles, its seconds first, and the parent unpacks them into the Result. Work that
    // changes global state, such as the provider registry, changes it in the child alone, so one
    // measurement does not carry over into the next.
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double out[3] = {0, 0, 0};
        try {
            work(out);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(3);
        }
        // The 24 bytes fit into a pipe at once, so the child does not wait for the parent to read.
        // Leaving with _exit skips the exit handlers and does not flush the stdio buffer copied
        // from the parent, which would otherwise print the parent's pending lines a second time.
        if (write(fds[1], out, sizeof out) != sizeof out)
            _exit(2);
        _exit(0);
    }
    // The parent has to close its own copy of the writing end before it reads. Otherwise a child
    // that ends without writing would leave the read waiting for ever; this way it returns 0 bytes
    // and ok becomes false.
    close(fds[1]);
    Result r;
    double in[3] = {0, 0, 0};
    r.ok = read(fds[0], in, sizeof in) == sizeof in;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child, where getrusage would give the largest of
    // the children waited for so far. It also collects the exit status: 3 after an exception and 2
    // after a short write both turn ok off.
    wait4(pid, &status, 0, &usage);
    r.seconds = in[0];
    r.figures[0] = in[1];
    r.figures[1] = in[2];
    r.peakKb = usage.ru_maxrss;
    r.ok = r.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The generated catalog ----

struct Entry {
    std::string Sql;
    std::vector<std::string> Columns;  // "name\ttype"
};

// The recorded queries of a conversation, with their columns.
std::vector<Entry> ReadEntries(const std::string& text) {
    std::vector<Entry> entries;
    size_t at = 0;
    while ((at = text.find("@@ query\n", at)) != std::string::npos) {
        Entry e;
        // 9 is the length of the "@@ query" line with its line break, and 12 below is that of the
        // "@@ columns" line with the break before and after it. The query text therefore keeps
        // neither marker nor trailing break.
        const size_t sqlStart = at + 9;
        const size_t cols = text.find("\n@@ columns\n", sqlStart);
        e.Sql = text.substr(sqlStart, cols - sqlStart);
        size_t line = cols + 12;
        // Column lines are taken until a line starts with @@, so a column list has to be followed
        // by another marker line. The search goes on from that marker, which passes over the
        // recorded rows without storing them.
        while (text.compare(line, 2, "@@") != 0) {
            const size_t end = text.find('\n', line);
            e.Columns.push_back(text.substr(line, end - line));
            line = end + 1;
        }
        entries.push_back(e);
        at = line;
    }
    return entries;
}

using Row = std::map<std::string, std::string>;

// Writes one row in the order of the query's columns, whatever order the values were given in. A
// column without a value gets the \N mark, and a value whose name the query lacks is dropped. With
// columns id and name and only name = T000001 given, the line is \N, a tab and T000001.
void AppendRow(std::string& out, const Entry& e, const Row& values) {
    bool first = true;
    for (const std::string& column : e.Columns) {
        const std::string name = column.substr(0, column.find('\t'));
        auto it = values.find(name);
        out += (first ? "" : "\t") + (it != values.end() ? it->second : std::string("\\N"));
        first = false;
    }
    out += '\n';
}

// Six digits with leading zeros keep the text order equal to the number order up to 999999: table
// 12 is T000012.
std::string TableName(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "T%06d", i);
    return buf;
}

// The bulk answers for N tables of 10 columns, 3 indexes, 2 checks, one
// trigger and 2 foreign keys each; rows counts every catalog row.
std::string GeneratedCatalog(int tables, long& rows) {
    // The recorded conversation supplies only query texts and column lists; the rows are made up
    // here. Keeping the recorded texts means the answers fit the queries the load sends, and the
    // branches below tell the queries apart by how they begin or by a phrase in them.
    const std::vector<Entry> entries =
        ReadEntries(ReadFileBytes(std::string(TW_FIXTURES_DIR) + "/catalog/ddl2008r2.conv"));
    std::string out;
    rows = 0;
    for (const Entry& e : entries) {
        // Two sorts of query are kept: the list of tables, and the detail queries that name their
        // table in a tblname column and so answer for many tables at once. Those that mention 'V'
        // are left out unless they are the list. A kept query that matches no branch below still
        // gets an answer, one with no rows.
        const bool list = e.Sql.find("FROM sys.tables o") != std::string::npos &&
                          e.Sql.find("WHERE o.type in ('U', 'S')") != std::string::npos;
        const bool bulk = e.Sql.find("t.name AS tblname") != std::string::npos ||
                          e.Sql.find("tb.name AS tblname") != std::string::npos;
        const bool views = e.Sql.find("'V'") != std::string::npos;
        if (!list && (!bulk || views))
            continue;
        out += "@@ query\n" + e.Sql + "\n@@ columns\n";
        for (const std::string& c : e.Columns)
            out += c + "\n";
        out += "@@ rows\n";
        // Rows are written and counted in this one place, so the count agrees with the text. With
        // one recorded query of each sort, a table makes 1 + 10 + 3 + 4 + 2 + 1 + 2 = 23 rows.
        auto row = [&](Row values) {
            AppendRow(out, e, values);
            ++rows;
        };
        const std::string& s = e.Sql;
        for (int i = 0; i < tables; ++i) {
            // Tables take ids from 100000, checks from 200000 in pairs, triggers from 400000 and
            // foreign keys from 500001 in pairs. The ranges stay apart up to 100,000 tables: the
            // last check then has id 399999 and the last trigger 499999.
            const std::string t = TableName(i), id = std::to_string(100000 + i);
            const Row owner = {{"tblname", t}, {"uname", "dbo"}};
            // Adds the table and its owner, by which a detail row is tied to its table. Inserting
            // into a map leaves keys that are already there alone, so a value given by the caller
            // wins.
            auto with = [&](Row r) {
                r.insert(owner.begin(), owner.end());
                return r;
            };
            if (list) {
                row({{"id", id}, {"name", t}, {"groupname", "PRIMARY"}, {"owner", "dbo"}, {"type", "U "}});
            } else if (s.rfind("SELECT c.name, c.column_id", 0) == 0) {
                for (int c = 1; c <= 10; ++c) {
                    // Columns c3, c6 and c9 are nvarchar and the other seven int. Only c1 refuses
                    // nulls, as the primary key below is built on it.
                    const bool text = c % 3 == 0;
                    row(with({{"name", "c" + std::to_string(c)}, {"colid", std::to_string(c)}, {"id", id},
                              {"typename", text ? "nvarchar" : "int"}, {"systpname", text ? "nvarchar" : "int"},
                              {"length", text ? "100" : "4"}, {"prec", text ? "0" : "10"}, {"scale", "0"},
                              {"is_nullable", c == 1 ? "0" : "1"}, {"is_identity", "0"}, {"is_computed", "0"},
                              {"is_xml_document", "0"}, {"is_rowguidcol", "0"}, {"is_ansi_padded", "1"},
                              {"typeschema", "sys"}}));
                }
            } else if (s.rfind("SELECT i.name", 0) == 0) {
                // The values an index has unless its own row says otherwise. They are inserted
                // after the row's own, and insert does not overwrite: PK_ keeps its is_unique of 1
                // although this list says 0.
                const Row zero = {{"groupname", "PRIMARY"}, {"OrigFillFactor", "0"}, {"is_unique", "0"},
                                  {"ignore_dup_key", "0"}, {"is_primary_key", "0"}, {"is_unique_constraint", "0"},
                                  {"is_padded", "0"}, {"is_disabled", "0"}, {"is_hypothetical", "0"},
                                  {"allow_row_locks", "1"}, {"allow_page_locks", "1"}, {"no_recompute", "0"},
                                  {"auto_created", "0"}, {"user_created", "0"}};
                auto index = [&](Row r) {
                    r.insert(zero.begin(), zero.end());
                    row(with(r));
                };
                index({{"name", "IX_" + t}, {"indid", "2"}, {"type", "2"}});
                index({{"name", "PK_" + t}, {"indid", "1"}, {"type", "1"}, {"is_unique", "1"}, {"is_primary_key", "1"}});
                index({{"name", "UQ_" + t}, {"indid", "3"}, {"type", "2"}, {"is_unique", "1"},
                       {"is_unique_constraint", "1"}});
            } else if (s.rfind("SELECT c.name, i.name AS indname", 0) == 0) {
                auto part = [&](const std::string& index, const char* column, int desc, int included) {
                    row(with({{"name", column}, {"indname", index}, {"is_descending_key", std::to_string(desc)},
                              {"is_included_column", std::to_string(included)}, {"partition_ordinal", "0"}}));
                };
                // The index names must be the ones given in the index branch, because these rows
                // refer to their index by name and not by id. IX_ gets c2 descending as its key
                // and c3 as an included column; the two constraints have one key column each.
                part("IX_" + t, "c2", 1, 0);
                part("IX_" + t, "c3", 0, 1);
                part("PK_" + t, "c1", 0, 0);
                part("UQ_" + t, "c4", 0, 0);
            } else if (s.rfind("SELECT o.id, o.name, c.text", 0) == 0) {
                // Two ids a table: table 0 has 200000 and 200001, table 1 has 200002 and 200003.
                row(with({{"id", std::to_string(200000 + 2 * i)}, {"name", "CK_" + t + "_1"}, {"text", "([c1]>(0))"},
                          {"dsbl", "0"}, {"nrepl", "0"}}));
                row(with({{"id", std::to_string(200001 + 2 * i)}, {"name", "CK_" + t + "_2"},
                          {"text", "([c2]<>(0))"}, {"dsbl", "0"}, {"nrepl", "0"}}));
            } else if (s.find("o.is_instead_of_trigger") != std::string::npos) {
                row(with({{"id", std::to_string(400000 + i)}, {"name", "trg_" + t}, {"type", "TR"},
                          {"is_disabled", "0"}, {"is_not_for_replication", "0"}, {"is_instead_of_trigger", "0"},
                          {"definition", "CREATE TRIGGER dbo.trg_" + t + " ON dbo." + t +
                                             "\\r\\nFOR INSERT\\r\\nAS\\r\\nUPDATE x SET c2 = 0 FROM dbo." + t +
                                             " x INNER JOIN inserted i ON i.c1 = x.c1"},
                          {"ins", "1"}}));
            } else if (s.find("rt.name as ftname") != std::string::npos) {
                for (int k = 1; k <= 2; ++k) {
                    // A key points to the table k places before its own, or to its own table where
                    // there is none. Table 5 refers to 4 and 3, table 1 to 0 and itself, table 0
                    // twice to itself. So each target exists in the catalog, whatever its size.
                    const int target = i >= k ? i - k : i;
                    Row r = with({{"id", std::to_string(500000 + 2 * i + k)},
                                  {"name", "FK_" + t + "_" + std::to_string(k)},
                                  {"ftname", TableName(target)}, {"rtown", "dbo"}, {"keycnt", "1"},
                                  {"delete_referential_action", "0"}, {"update_referential_action", "0"},
                                  {"dsbl", "0"}, {"nrepl", "0"}, {"fkey1", std::to_string(4 + k)}, {"rkey1", "1"}});
                    // The query has sixteen pairs of key columns. These keys use the first pair
                    // only, c5 or c6 pointing to c1, and the others must hold 0 and not the \N
                    // that AppendRow would write for a missing value.
                    for (int n = 2; n <= 16; ++n)
                        r["fkey" + std::to_string(n)] = r["rkey" + std::to_string(n)] = "0";
                    row(r);
                }
            }
        }
        out += "\n";
    }
    return out;
}

// Measures the bulk load and the scripting one after the other on the same database object.
// Building the catalog text, loading it into the connection and connecting come before the clock
// starts, but their memory is part of the child's peak.
void LoadAndScript(int tables, double* out) {
    long rows = 0;
    const std::string catalog = GeneratedCatalog(tables, rows);
    auto connection = std::make_unique<TScriptedConnection>();
    // The recorded file answers the queries of Connect, and the generated text those of the table
    // load. Both must be in place before the query they answer is sent.
    connection->LoadFile(std::string(TW_FIXTURES_DIR) + "/catalog/sql2008r2.conv");
    connection->LoadText(catalog, "generated.conv");
    SqlProviderRegistry() = TSqlProviderRegistry{true, true, true};
    TMSDatabase db(std::move(connection), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    db.SetHost("DB1");
    db.SetItemName("Sales");
    db.Connect();
    auto start = Clock::now();
    db.MSTables().Refresh();
    out[0] = Since(start);
    // A load that lost tables would look fast, so a wrong count throws. InChild turns that into
    // exit code 3, and main prints the size as failed.
    if (db.MSTables().Count() != tables)
        throw std::runtime_error("tables missing");
    start = Clock::now();
    size_t bytes = 0;
    // Adding up the lengths makes use of each script and lets the check below notice a run that
    // produced no text.
    for (int i = 0; i < db.MSTables().Count(); ++i)
        bytes += db.MSTables().Items(i)->GetCreateSQL().size();
    const double scriptSeconds = Since(start);
    out[1] = static_cast<double>(rows);
    // Seconds and not a rate: main divides the number of tables by it.
    out[2] = scriptSeconds;
    if (bytes == 0)
        throw std::runtime_error("no scripts");
}

// ---- Principals with grants, partition functions with boundaries ----

std::string Columns(std::initializer_list<const char*> columns) {
    // Leaves the answer open after the rows marker, so the caller adds its rows directly behind
    // it. The next query text then has to start with a line break of its own.
    std::string r = "@@ columns\n";
    for (const char* c : columns)
        r += std::string(c) + "\n";
    return r + "@@ rows\n";
}

// SQL Server 2000 principals, each with `grants` sysprotects rows of UPDATE on
// column 1 of its own table (a column bitmap) and the column names read in
// batches of 20 tables; rows counts every catalog row.
void LoadPrincipals(int principals, int grants, double* out) {
    // The database takes over the connection, and the plain pointer stays valid as long as the
    // database lives. It is needed because the generated answers can only be written after
    // Connect: their query texts come from the catalog classes and depend on the server version.
    auto owned = std::make_unique<TScriptedConnection>();
    TScriptedConnection* connection = owned.get();
    connection->LoadFile(std::string(TW_FIXTURES_DIR) + "/catalog/sql2000.conv");
    SqlProviderRegistry() = TSqlProviderRegistry{true, true, true};
    TMSDatabase db(std::move(owned), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    db.SetHost("DB1");
    db.SetItemName("Sales");
    db.Connect();
    const int major = db.GetServerVersion();
    long rows = 0;
    // Asking the catalog object for its own query text keeps the answers in step with the load. If
    // the query changes in the class, it changes here as well; only the column list has to be kept
    // up by hand.
    std::string text = "@@ query\n" + db.Users().GetRefreshSQL({}, {}) + "\n" +
                       Columns({"id\tsmallint", "name\tsysname", "hasdbaccess\tint", "issqluser\tint",
                                "loginname\tsysname"});
    for (int p = 0; p < principals; ++p, ++rows)
        text += std::to_string(5 + p) + "\t" + TableName(p) + "u\t1\t1\tlogin" + std::to_string(p) + "\n";
    // Role memberships and statement permissions are asked for too. They get answers without rows,
    // so they add nothing to the row count.
    text += "\n@@ query\n" + db.Users().GetMembershipSQL({}, false) + "\n" + Columns({"member\tsysname", "role\tsysname"});
    text += "\n@@ query\n" + db.Users().GetStatementPermissionsSQL(-1) + "\n" +
            Columns({"action\ttinyint", "protecttype\ttinyint", "name\tsysname"});
    for (int p = 0; p < principals; ++p) {
        text += "\n@@ query\n" + TMSGrants::ProtectsSQL(major, TableName(p) + "u") + "\n" +
                Columns({"id\tint", "name\tsysname", "owner\tsysname", "type\tchar(2)", "action\ttinyint",
                         "protecttype\ttinyint", "columns\tvarbinary(4000)", "colnum\tsmallint"});
        // The same object ids and table names serve each principal. In the bitmap 0x02 only bit 1
        // is set, which is column 1, the colid that the column name rows below answer for.
        for (int g = 0; g < grants; ++g, ++rows)
            text += std::to_string(1000000 + g) + "\t" + TableName(g) + "\tdbo\tU \t197\t205\t0x02\t4\n";
        // The ids are part of the query text, so the batches must be cut exactly as the load cuts
        // them. 200 grants make ten queries, starting at 0, 20 and so on to 180, and the min
        // shortens the last one if the number does not divide by 20. A principal makes 1 + 200 +
        // 200 rows, 500 of them 200,500.
        for (int b = 0; b < grants; b += 20) {
            std::vector<int32_t> ids;
            for (int g = b; g < std::min(grants, b + 20); ++g)
                ids.push_back(1000000 + g);
            text += "\n@@ query\n" + TMSGrants::ColumnNamesSQL(ids) + "\n" +
                    Columns({"id\tint", "colid\tsmallint", "name\tsysname"});
            for (int32_t id : ids) {
                text += std::to_string(id) + "\t1\tc1\n";
                ++rows;
            }
        }
    }
    connection->LoadText(text, "principals.conv");
    // The connection has read the text by now. Giving the buffer back before the clock starts
    // keeps it from adding to the memory of the load itself.
    text.clear();
    text.shrink_to_fit();
    const auto start = Clock::now();
    db.Users().Refresh();
    long loaded = 0;
    for (int i = 0; i < db.Users().Count(); ++i) {
        TMSUsers& users = db.Users();
        // Refresh brings the list of principals, and the grants are then loaded for one principal
        // at a time. Both are inside the measured time, so the figure covers several queries a
        // principal and not one bulk query.
        users.Items(i)->Grants().Load();
        loaded += users.Items(i)->Grants().Count();
    }
    out[0] = Since(start);
    // The product is worked out in long, the type of the loaded count. The check compares totals,
    // so grants lost for any principal make the run fail.
    if (db.Users().Count() != principals || loaded != static_cast<long>(principals) * grants)
        throw std::runtime_error("principals or grants missing");
    out[1] = static_cast<double>(rows);
}

// SQL Server 2008 R2 partition functions with `boundaries` values each, all
// values in one query placed by position hints.
void LoadPartitionFunctions(int functions, int boundaries, double* out) {
    auto owned = std::make_unique<TScriptedConnection>();
    TScriptedConnection* connection = owned.get();
    connection->LoadFile(std::string(TW_FIXTURES_DIR) + "/catalog/sql2008r2.conv");
    SqlProviderRegistry() = TSqlProviderRegistry{true, true, true};
    TMSDatabase db(std::move(owned), [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    db.SetHost("DB1");
    db.SetItemName("Sales");
    db.Connect();
    long rows = 0;
    // As with the principals, the query text is asked from the connected database, and the answer
    // is loaded through the pointer kept before the move.
    std::string text = "@@ query\n" + db.PartitionFuncs().GetRefreshSQL({}, {}) + "\n" +
                       Columns({"id\tint", "name\tsysname", "boundary_value_on_right\tbit", "max_length\tsmallint",
                                "precision\ttinyint", "scale\ttinyint", "type\tsysname"});
    for (int f = 0; f < functions; ++f, ++rows)
        text += std::to_string(65536 + f) + "\tpf" + TableName(f) + "\t1\t4\t10\t0\tint\n";
    text += "\n@@ query\n" + TMSPartitionFuncs::GetValuesSQL({}) + "\n" +
            Columns({"name\tsysname", "value\tsql_variant"});
    // A value row holds only the function's name and the value, no position. The rows are
    // therefore written function by function with rising values, 0, 100 and so on to 99900 for
    // 1,000 boundaries. 250 functions make 250 + 250,000 rows.
    for (int f = 0; f < functions; ++f)
        for (int v = 0; v < boundaries; ++v, ++rows)
            text += "pf" + TableName(f) + "\t" + std::to_string(v * 100) + "\n";
    connection->LoadText(text, "partitions.conv");
    text.clear();
    text.shrink_to_fit();
    const auto start = Clock::now();
    db.PartitionFuncs().Refresh();
    out[0] = Since(start);
    // Counting comes after the time is taken. It adds up the values of the functions, so a
    // function that was loaded without its boundaries does not pass unnoticed.
    size_t values = 0;
    for (int i = 0; i < db.PartitionFuncs().Count(); ++i)
        values += db.PartitionFuncs().Items(i)->Values().size();
    if (values != static_cast<size_t>(functions) * boundaries)
        throw std::runtime_error("boundary values missing");
    out[1] = static_cast<double>(rows);
}

// ---- Procedures and functions ----

std::string Answer(const std::string& sql, const std::string& columns, const std::string& rows) {
    // Makes a complete answer, closed with an empty line, so answers can be joined with a plus.
    // The column and row texts must bring the line break after each of their lines, as only the
    // marker lines get one here. An empty row text gives an answer with no rows.
    return "@@ query\n" + sql + "\n@@ columns\n" + columns + "@@ rows\n" + rows + "\n";
}

// Leading zeros make the text order the number order up to 999999, which also puts the generated
// report rows in the order their query asks for. A prefix too long for the buffer would be cut
// off, not written past its end.
std::string ObjectName(const char* prefix, int i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
    return buf;
}

// Gives a connected database together with a plain pointer to its connection. The database owns
// the connection, so the pointer may be used only while the returned object lives. Callers need it
// to load further answers after Connect, when the query texts can be asked from the catalog
// objects.
std::unique_ptr<TMSDatabase> ScriptedDatabase(const char* base, TScriptedConnection*& connection) {
    auto c = std::make_unique<TScriptedConnection>();
    c->LoadFile(std::string(TW_FIXTURES_DIR) + "/catalog/" + base);
    connection = c.get();
    SqlProviderRegistry() = TSqlProviderRegistry{true, true, true};
    auto db = std::make_unique<TMSDatabase>(std::move(c),
                                            [](TDbConnection& c, const std::string&, const std::string&) { c.Open(); });
    db->SetHost("DB1");
    db->SetItemName("Sales");
    db->Connect();
    return db;
}

// SQL Server 2000: N procedures whose definitions span five stored rows,
// with ten parameters each.
void LoadProcedures(int count, double* out) {
    // The count has to be at least 1, as the check after the load looks at the last procedure. A
    // procedure makes 1 list row, 3 text rows and 10 argument rows, so 1,000 of them make 14,000
    // rows.
    TScriptedConnection* connection = nullptr;
    auto db = ScriptedDatabase("sql2000.conv", connection);
    TMSProcedures& procs = db->Procedures();
    std::string list, chunks, args;
    long rows = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = ObjectName("usp_", i), id = std::to_string(100000 + i);
        // The parameter defaults appear in this header text alone: @p1 has 1, @p10 has 10. The
        // argument rows further down do not carry them.
        std::string header = "CREATE PROCEDURE dbo." + name + " (";
        for (int p = 1; p <= 10; ++p)
            header += "@p" + std::to_string(p) + " int = " + std::to_string(p) + (p < 10 ? ",\\r\\n    " : ")\\r\\n");
        // The list row already holds the first two pieces of the definition in its text and text2
        // columns. The loop below therefore starts at 3 and adds the remaining three as rows of
        // their own, five in total.
        list += id + "\t" + name + "\t0\t1\t0\t" + header + "\tAS\\r\\nSET NOCOUNT ON\\r\\n\tdbo\t\\N\n";
        ++rows;
        for (int c = 3; c <= 5; ++c) {
            chunks += "SELECT " + std::to_string(c) + " FROM dbo.Orders WHERE Id = @p1\\r\\n\t" + name + "\t1\tdbo\n";
            ++rows;
        }
        for (int p = 1; p <= 10; ++p) {
            args += "@p" + std::to_string(p) + "\t" + std::to_string(p) + "\tint\t4\t10\t0\t0\t1\t\\N\t" + name + "\tdbo\n";
            ++rows;
        }
    }
    connection->LoadText(
        Answer(procs.GetProceduresSQL({}, {}, 0),
               "id\tint\nname\tsysname\nstatus\tint\nnumber\tsmallint\nencrypted\tbit\ntext\tnvarchar(4000)\n"
               "text2\tnvarchar(4000)\nowner\tsysname\ncmt\tvarchar(8000)\n",
               list) +
            Answer(procs.GetProcTextSQL({}, {}, 0), "text\tnvarchar(4000)\nname\tsysname\nnumber\tsmallint\nowner\tsysname\n",
                   chunks) +
            Answer(procs.GetProcArgumentsSQL({}, {}, 0),
                   "name\tsysname\ncolid\tsmallint\ntypename\tsysname\nlength\tsmallint\nprec\tsmallint\n"
                   "scale\tint\nstatus\ttinyint\nnumber\tsmallint\ncmt\tvarchar(8000)\nspname\tsysname\nowner\tsysname\n",
                   args),
        "procedures.conv");
    auto start = Clock::now();
    procs.Refresh();
    out[0] = Since(start);
    // Argument 9 is @p10. Finding "10" there shows that the default was read out of the header
    // text, since no argument row contains it.
    if (procs.Count() != count || procs.Items(count - 1)->Arguments().size() != 10 ||
        procs.Items(count - 1)->Arguments()[9]->DefaultValue() != "10")
        throw std::runtime_error("procedures missing");
    start = Clock::now();
    size_t bytes = 0;
    for (int i = 0; i < procs.Count(); ++i)
        bytes += procs.Items(i)->GetCreateSQL().size();
    out[1] = static_cast<double>(rows);
    out[2] = Since(start);
    if (bytes == 0)
        throw std::runtime_error("no scripts");
}

// SQL Server 2008 R2: N functions with ten parameters, every fourth a table
// function with two result columns and a primary key over both.
void LoadFunctions(int count, double* out) {
    // A scalar function makes 12 rows: one in the list, one for its return value and ten
    // parameters. A table function makes 16: one in the list, ten parameters, two columns, two key
    // columns and one constraint. Four functions come to 52 rows, 1,000 to 13,000.
    TScriptedConnection* connection = nullptr;
    auto db = ScriptedDatabase("sql2008r2.conv", connection);
    TMSUDFs& udfs = db->UDFs();
    const std::string functionColumns =
        "id\tint\nname\tsysname\ntype\tnvarchar(2)\ntext\tnvarchar(max)\nowner\tsysname\ncmt\tvarchar(8000)\n";
    const std::string paramColumns =
        "name\tsysname\ncolid\tint\nid\tint\ntypename\tsysname\nlength\tsmallint\nprec\ttinyint\nscale\ttinyint\n"
        "tblname\tsysname\nuname\tsysname\n";
    const std::string fieldColumns =
        "name\tsysname\ncolid\tint\nid\tint\ntypename\tsysname\nsystpname\tsysname\nlength\tsmallint\n"
        "prec\ttinyint\nscale\ttinyint\nis_nullable\tbit\ntblname\tsysname\nuname\tsysname\n";
    const std::string constraintColumns = "id\tint\nname\tsysname\nxtype\tchar(2)\ntext\tnvarchar(4000)\nfnname\tsysname\nuname\tsysname\n";
    const std::string keyColumns = "name\tsysname\ncolname\tsysname\nfnname\tsysname\nuname\tsysname\n";
    // The bulk column query is the one the load sends: asked once on a
    // catalog of one function.
    std::string fieldsSQL;
    {
        // The probe is a table function (TF), so that the load has a reason to ask for result
        // columns. Its own answers are used up by this Refresh; those for the full catalog are
        // loaded further down.
        const std::string one = "1\tfn_Probe\tTF\tCREATE FUNCTION dbo.fn_Probe () RETURNS @t TABLE (a int) AS BEGIN RETURN END\tdbo\t\\N\n";
        connection->LoadText(Answer(udfs.GetFunctionsSQL({}, {}), functionColumns, one) +
                             Answer(udfs.GetFuncParamsSQL({}, {}), paramColumns, ""));
        // The exception is expected here: the column query has no answer yet, so the load stops at
        // it and it is the last statement the connection saw. If Refresh went through, the text
        // would stay empty and the check below would end the run.
        try {
            udfs.Refresh();
        } catch (const std::exception&) {
            fieldsSQL = connection->Statements().back();
        }
        if (fieldsSQL.empty())
            throw std::runtime_error("no column query");
    }
    std::string list, params, fields, constraints, keys;
    long rows = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = ObjectName("fn_", i), id = std::to_string(200000 + i);
        // Functions 3, 7, 11 and so on return tables. With a count that divides by four the last
        // one does as well, for example 999 of 1,000, and the check on its primary key then
        // applies.
        const bool table = i % 4 == 3;
        std::string def = "CREATE FUNCTION dbo." + name + " (";
        for (int p = 1; p <= 10; ++p)
            def += "@p" + std::to_string(p) + " int" + (p < 10 ? ", " : ")");
        def += table ? "\\r\\nRETURNS @t TABLE (a int NOT NULL, b int NOT NULL, PRIMARY KEY (a, b))\\r\\nAS\\r\\nBEGIN RETURN END"
                     : "\\r\\nRETURNS int\\r\\nAS\\r\\nBEGIN RETURN @p1 END";
        list += id + "\t" + name + "\t" + (table ? "TF" : "FN") + "\t" + def + "\tdbo\t\\N\n";
        ++rows;
        if (!table) {
            // The return value is written as a parameter row with an empty name and number 0.
            // Table functions get none, as their result is described by the column rows.
            params += "\t0\t" + id + "\tint\t4\t10\t0\t" + name + "\tdbo\n";
            ++rows;
        }
        for (int p = 1; p <= 10; ++p) {
            params += "@p" + std::to_string(p) + "\t" + std::to_string(p) + "\t" + id + "\tint\t4\t10\t0\t" + name + "\tdbo\n";
            ++rows;
        }
        if (table) {
            for (const char* column : {"a", "b"}) {
                fields += std::string(column) + "\t1\t" + id + "\tint\tint\t4\t10\t0\t0\t" + name + "\tdbo\n";
                keys += "PK_" + name + "\t" + column + "\t" + name + "\tdbo\n";
                rows += 2;
            }
            constraints += std::to_string(300000 + i) + "\tPK_" + name + "\tPK\t\\N\t" + name + "\tdbo\n";
            ++rows;
        }
    }
    connection->LoadText(Answer(udfs.GetFunctionsSQL({}, {}), functionColumns, list) +
                             Answer(udfs.GetFuncParamsSQL({}, {}), paramColumns, params) +
                             Answer(fieldsSQL, fieldColumns, fields) +
                             Answer(udfs.GetFuncConstraintsSQL({}, {}), constraintColumns, constraints) +
                             Answer(udfs.GetFuncConstraintColumnsSQL({}, {}), keyColumns, keys),
                         "functions.conv");
    auto start = Clock::now();
    udfs.Refresh();
    out[0] = Since(start);
    // Refers to the last item, so the count must be at least 1. The key's definition is compared
    // as text, which shows that both key columns arrived and in the right order.
    TMSUDF& last = *udfs.Items(count - 1);
    if (udfs.Count() != count || last.Arguments().size() != 10 ||
        (last.Kind() == 2 && last.RetConstraints().at(0)->Def() != "PRIMARY KEY (a, b)"))
        throw std::runtime_error("functions missing");
    start = Clock::now();
    size_t bytes = 0;
    for (int i = 0; i < udfs.Count(); ++i)
        bytes += udfs.Items(i)->GetCreateSQL().size();
    out[1] = static_cast<double>(rows);
    out[2] = Since(start);
    if (bytes == 0)
        throw std::runtime_error("no scripts");
}

// N stored reports of 1 KB beside N report files of 1 KB.
void LoadReports(int count, double* out) {
    TScriptedConnection* connection = nullptr;
    auto db = ScriptedDatabase("sql2008r2.conv", connection);
    const std::string dir = std::filesystem::temp_directory_path() / ("catalog_bench_reports_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    db->ReportDir = dir;
    std::string tablesSQL;
    try {
        // The same way as in LoadFunctions to learn a query text: the name query has no answer
        // yet, the call throws, and the last statement sent is the one to answer below.
        db->MSTables().RefreshNames();
    } catch (const std::exception&) {
        tablesSQL = connection->Statements().back();
    }
    const std::string content(1024, 'r');
    std::string hex = "0x";
    for (char c : content) {
        static const char* digits = "0123456789ABCDEF";
        // Two hex digits a byte, high half first: 'r' is 72, so 1,024 bytes become 0x and 2,048
        // digits. The cast to unsigned char keeps a byte above 127 from shifting as a negative
        // number.
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    std::string rows;
    for (int i = 0; i < count; ++i) {
        rows += std::to_string(i) + "\tSales\t" + ObjectName("Stored", i) + "\t" + hex + "\n";
        // The file gets the same bytes as the stored row, so one comparison with content fits
        // reports from either source. Writing the files is outside the measured time.
        FILE* file = std::fopen((dir + "/" + ObjectName("File", i) + ".frf").c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    const std::string columns = "id\tint\nrepalias\tnvarchar(50)\nrepname\tnvarchar(128)\nsource\tvarbinary(max)\n";
    // Three answers in the order of the load: a table list that contains dbreports, a query on
    // that table without rows, and the reports themselves.
    connection->LoadText(Answer(tablesSQL, "name\tsysname\nowner\tsysname\n", "dbreports\tdbo\n") +
                             Answer("SELECT TOP 0 * FROM [dbo].[dbreports]", columns, "") +
                             Answer("SELECT *  FROM [dbo].[dbreports] ORDER BY repname", columns, rows),
                         "reports.conv");
    const auto start = Clock::now();
    db->MSReports().Refresh();
    out[0] = Since(start);
    const int loaded = db->MSReports().Count();
    // The folder goes before the check, so that a failed check, which throws, does not leave the
    // report files behind.
    std::filesystem::remove_all(dir);
    if (loaded != 2 * count || db->MSReports().Items(2 * count - 1)->ReportData != content)
        throw std::runtime_error("reports missing");
    // Stored reports and files together, so main prints reports and not catalog rows per second.
    out[1] = 2.0 * count;
}

// ---- An XML schema collection rebuilt from its components ----

// The resident size now, in KB.
long ResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    // sscanf gives 1 only on the VmRSS line, because the label has to match before a number is
    // read. Without such a line, or without the file, the answer is 0.
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

// One collection of N components in units of four: a named complex type
// (derived from anyType) holding a sequence of one repeated element typed
// by a named simple type with a pattern and a length facet. Every detail
// query the rebuild may send is answered; rows counts the rows of the
// answers it did send.
void RebuildXmlSchema(int components, double* out) {
    TScriptedConnection* connection = nullptr;
    auto db = ScriptedDatabase("sql2008r2.conv", connection);
    TMSXMLSchemaColls& colls = db->XMLSchemaColls();
    const std::string compCols = "xml_component_id\tint\nxml_collection_id\tint\nxml_namespace_id\tint\n"
                                 "name\tnvarchar(4000)\nscoping_xml_component_id\tint\nbase_xml_component_id\tint\n"
                                 "symbol_space\tchar(1)\nkind\tchar(1)\nderivation_desc\tnvarchar(60)\n";
    const std::string elemCols = "is_default_fixed\tbit\ndefault_value\tnvarchar(4000)\nis_abstract\tbit\n"
                                 "is_nillable\tbit\nmust_be_qualified\tbit\nis_extension_blocked\tbit\n"
                                 "is_restriction_blocked\tbit\nis_substitution_blocked\tbit\n"
                                 "is_final_extension\tbit\nis_final_restriction\tbit\n";
    const std::string typeCols = "is_abstract\tbit\nallows_mixed_content\tbit\nis_extension_blocked\tbit\n"
                                 "is_restriction_blocked\tbit\nis_final_extension\tbit\nis_final_restriction\tbit\n"
                                 "is_final_list_member\tbit\nis_final_union_member\tbit\n";
    const std::string placeCols = "xml_component_id\tint\nplaced_xml_component_id\tint\nis_default_fixed\tbit\n"
                                  "default_value\tnvarchar(4000)\nmin_occurences\tint\nmax_occurences\tint\n";
    const std::string facetCols = "kind\tchar(2)\nis_fixed\tbit\nvalue\tnvarchar(4000)\n";
    const std::string nsCols = "name\tnvarchar(4000)\nxml_namespace_id\tint\n";
    const int collection = 65536;
    std::map<std::string, int> rowsOf;  // rows of each answer
    std::string text;
    // About 2,200 bytes of answers a component, reserved at once, so that the long text is not
    // copied again and again while it grows. The cast keeps the product out of int.
    text.reserve(static_cast<size_t>(components) * 2200);
    // Writes an answer and notes its number of rows under the exact query text. The rows are
    // counted later by looking up the statements really sent, so a text that differs by a single
    // blank would count as 0 rows. The double blanks in some queries below have to stay.
    auto answer = [&](const std::string& sql, const std::string& columns, const std::vector<std::string>& rows) {
        text += "@@ query\n" + sql + "\n@@ columns\n" + columns + "@@ rows\n";
        for (const std::string& r : rows)
            text += r + "\n";
        text += "\n";
        rowsOf[sql] = static_cast<int>(rows.size());
    };
    auto component = [](int id, int coll, const std::string& name, int scope, int base, const char* kind,
                        const char* derivation) {
        return std::to_string(id) + "\t" + std::to_string(coll) + "\t1\t" + name + "\t" + std::to_string(scope) +
               "\t" + std::to_string(base) + "\tT\t" + kind + "\t" + derivation;
    };
    auto place = [](int owner, int placed, const char* min, const char* max) {
        return std::to_string(owner) + "\t" + std::to_string(placed) + "\t0\t\\N\t" + min + "\t" + max;
    };
    const std::string id = " WHERE xml_component_id = ";
    answer("SELECT name, xml_namespace_id FROM sys.xml_schema_namespaces WHERE (xml_collection_id = 1) AND "
           "(xml_namespace_id = 1) ",
           nsCols, {"http://www.w3.org/2001/XMLSchema\t1"});
    answer("SELECT name, xml_namespace_id FROM sys.xml_schema_namespaces WHERE (xml_collection_id = " +
               std::to_string(collection) + ") AND (xml_namespace_id = 1) ",
           nsCols, {"urn:bench\t1"});
    // Components 1 and 16 lie outside the collection: anyType is the base of the complex types and
    // string the base of the simple types. They are answered one by one and do not go into the
    // list of the collection's components.
    answer("SELECT *  FROM sys.xml_schema_components  WHERE xml_component_id = 1", compCols,
           {component(1, 1, "anyType", 0, 0, "N", "")});
    answer("SELECT *  FROM sys.xml_schema_components  WHERE xml_component_id = 16", compCols,
           {component(16, 1, "string", 0, 0, "P", "")});
    std::vector<std::string> list;
    // A remainder is dropped, so the number of components should divide by four: 2,000 make 500
    // units.
    const int units = components / 4;
    for (int u = 0; u < units; ++u) {
        // Four consecutive ids a unit: the first has 1000 to 1003, the second 1004 to 1007. k is
        // the complex type, m its sequence, e the element and st the simple type. m is scoped in k
        // and e in m, while the two named types have scope 0 and stand at the top.
        const int k = 1000 + 4 * u, m = k + 1, e = k + 2, st = k + 3;
        const std::string rows[4] = {component(k, collection, ObjectName("T", u), 0, 1, "K", "RESTRICTION"),
                                     component(m, collection, "", k, 0, "M", ""),
                                     component(e, collection, ObjectName("e", u), m, 0, "E", ""),
                                     component(st, collection, ObjectName("S", u), 0, 16, "S", "RESTRICTION")};
        for (int i = 0; i < 4; ++i) {
            const int c = k + i;
            const std::string n = std::to_string(c);
            list.push_back(rows[i]);
            answer("SELECT *  FROM sys.xml_schema_components  WHERE xml_component_id = " + n, compCols, {rows[i]});
            // Each detail query is answered for each of the four components, with no rows where
            // the kind does not fit. An empty answer is not the same as none: a query without an
            // answer makes the load throw, as LoadFunctions uses on purpose.
            answer("SELECT * FROM sys.xml_schema_model_groups" + id + n, "compositor\tchar(1)\n",
                   c == m ? std::vector<std::string>{"S"} : std::vector<std::string>{});
            answer("SELECT * FROM sys.xml_schema_elements" + id + n, elemCols,
                   c == e ? std::vector<std::string>{"0\t\\N\t0\t0\t1\t0\t0\t0\t0\t0"} : std::vector<std::string>{});
            answer("SELECT * FROM  sys.xml_schema_types" + id + n, typeCols,
                   c == k || c == st ? std::vector<std::string>{"0\t0\t0\t0\t0\t0\t0\t0"} : std::vector<std::string>{});
            // The four backslashes in the source leave two in the text, because a backslash starts
            // an escape in the conversation format, as in \r\n and \N.
            answer("SELECT * FROM sys.xml_schema_facets" + id + n, facetCols,
                   c == st ? std::vector<std::string>{"PT\t0\t[A-Z]{3}-\\\\d+", "LX\t0\t12"}
                           : std::vector<std::string>{});
            // A placement can be asked from either end: owned is what the component contains, of
            // is where it is placed itself. The row from k to m is thus given once for k and once
            // for m, and likewise the one from m to e. The two answers must agree. The bounds 0
            // and 2147483647 make the element the repeated one.
            std::vector<std::string> owned, of;
            if (c == k)
                owned = {place(k, m, "1", "1")};
            if (c == m) {
                owned = {place(m, e, "0", "2147483647")};
                of = {place(k, m, "1", "1")};
            }
            if (c == e) {
                owned = {place(e, st, "1", "1")};
                of = {place(m, e, "0", "2147483647")};
            }
            answer("SELECT * FROM sys.xml_schema_component_placements" + id + n, placeCols, owned);
            answer("SELECT * FROM sys.xml_schema_component_placements WHERE placed_xml_component_id = " + n, placeCols,
                   of);
        }
    }
    answer(colls.GetRefreshSQL({}, {}),
           "id\tint\nname\tsysname\ncreate_date\tdatetime\nmodify_date\tdatetime\nowner\tsysname\ncmt\tvarchar(8000)\n",
           {std::to_string(collection) + "\tBench\t2010-01-02 03:04:05\t2010-01-02 03:04:05\tdbo\t\\N"});
    // The list can be answered only now, as the loop above has collected the components of the
    // units in it.
    answer("SELECT *  FROM sys.xml_schema_components WHERE xml_collection_id = " + std::to_string(collection),
           compCols, list);
    connection->LoadText(text, "xmlschema.conv");
    text = std::string();
    // Connect has already sent statements. Counting from this mark leaves them out of the rows of
    // the rebuild.
    const size_t mark = connection->Statements().size();
    // Read after the answers are loaded, so it contains them. main prints it beside the peak, and
    // the difference is what the rebuild itself needed.
    const long rssBefore = ResidentKb();
    const auto start = Clock::now();
    colls.Refresh();
    out[0] = Since(start);
    long rows = 0;
    for (size_t i = mark; i < connection->Statements().size(); ++i) {
        // A statement sent twice counts its rows twice, as they were read twice. One that is not
        // among the generated answers counts as 0.
        auto it = rowsOf.find(connection->Statements()[i]);
        rows += it == rowsOf.end() ? 0 : it->second;
    }
    const std::string& schema = colls.Items(0)->SchemaText();
    size_t types = 0;
    // Moving on by one character keeps find from giving the same place again. Each unit has one
    // named complex type, so 2,000 components must show 500 of these tags, or the text is
    // incomplete.
    for (size_t at = 0; (at = schema.find("<xs1:complexType name=", at)) != std::string::npos; ++at)
        ++types;
    if (colls.Count() != 1 || types != static_cast<size_t>(units))
        throw std::runtime_error("schema text incomplete");
    out[1] = static_cast<double>(rows);
    out[2] = static_cast<double>(rssBefore);
}

// ---- The runner beside sqlite3 ----

std::string SQLiteDriver() {
    // The first library file found is used by its path, which needs no registered driver. If
    // neither is there, the name SQLite3 is left for the ODBC driver manager to look up among its
    // registered drivers.
    for (const char* lib : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                            "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(lib))
            return lib;
    return "SQLite3";
}

// The CREATE TABLE counts as one of the statements, so a count of 1,000 gives 999 inserts with ids
// 1 to 999. Both sides run this same list, which makes their figures comparable.
std::vector<std::string> Statements(int count) {
    std::vector<std::string> r = {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n REAL)"};
    for (int i = 1; i < count; ++i)
        r.push_back("INSERT INTO t (id, v, n) VALUES (" + std::to_string(i) + ", 'value " + std::to_string(i) + "', " +
                    std::to_string(i) + ".5)");
    return r;
}

// Gives RunScript its yes to a commit, as there is no user to ask during a measurement.
class TYes : public TScriptConfirmation {
public:
    bool ConfirmCommit(const std::string&) override { return true; }
};

void RunThroughRunner(const std::string& path, int count, bool transaction, double* out) {
    // The script is put together and the connection opened before the clock starts. The time
    // covers RunScript alone: splitting the text at the GO lines, running the pieces and, with a
    // transaction, the commit.
    std::string script;
    for (const std::string& s : Statements(count))
        script += s + "\r\nGO\r\n\r\n";
    TOdbcConnection c;
    c.SetOdbcConnectionString("Driver={" + SQLiteDriver() + "};Database=" + path + ";LongNames=1;BigInt=1;StepAPI=1");
    c.Open();
    TADOBatchSql runner;
    // The runner is told the name of a SQL Server provider although the connection leads to
    // SQLite.
    runner.SetConnection(&c, [] { return std::string("SQLNCLI11"); });
    TYes yes;
    const auto start = Clock::now();
    RunScript(runner, script, "", &yes, transaction);
    out[0] = Since(start);
    out[1] = static_cast<double>(runner.RowsAffected());
}

void RunThroughSqlite3(const std::string& path, int count, bool transaction, double* out) {
    const std::string file = path + ".sql";
    std::string text = transaction ? "BEGIN;\n" : "";
    for (const std::string& s : Statements(count))
        text += s + ";\n";
    if (transaction)
        text += "COMMIT;\n";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // Writing the file is not measured, but starting the shell and the sqlite3 process is, which
    // weighs more on a short run.
    const auto start = Clock::now();
    const std::string command = "sqlite3 '" + path + "' < '" + file + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sqlite3 failed");
    out[0] = Since(start);
    // Worked out from the list and not read back from the database: each statement but the CREATE
    // TABLE inserts one row.
    out[1] = count - 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    // The arguments set the sizes for tables, for procedures and functions and for reports. The
    // principals, partition functions, XML schema components and script runs have fixed sizes and
    // run whatever is given.
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000};
    for (int tables : sizes) {
        Result r = InChild([tables](double* out) { LoadAndScript(tables, out); });
        // A failed child leaves its figures unusable, so the line with the rates is skipped and
        // the next size goes on. Failures do not change the exit code of the program, which stays
        // 0.
        if (!r.ok) {
            std::printf("catalog of %d tables: failed\n", tables);
            continue;
        }
        std::printf("catalog %6d tables: bulk load %7.2f s, %9.0f rows/s; scripts %7.2f s, %8.0f scripts/s; %7ld KB "
                    "peak\n",
                    tables, r.seconds, r.figures[0] / r.seconds, r.figures[1], tables / r.figures[1], r.peakKb);
    }
    for (int principals : {500, 1000}) {
        Result r = InChild([principals](double* out) { LoadPrincipals(principals, 200, out); });
        std::printf("principals %5d x 200 grants (2000 family): load %7.2f s, %9.0f rows/s; %7ld KB peak%s\n",
                    principals, r.seconds, r.figures[0] / r.seconds, r.peakKb, r.ok ? "" : " FAILED");
    }
    for (int functions : {250, 500}) {
        Result r = InChild([functions](double* out) { LoadPartitionFunctions(functions, 1000, out); });
        std::printf("partition functions %4d x 1000 boundaries: load %7.2f s, %9.0f rows/s; %7ld KB peak%s\n",
                    functions, r.seconds, r.figures[0] / r.seconds, r.peakKb, r.ok ? "" : " FAILED");
    }
    for (int objects : sizes)
        for (bool functions : {false, true}) {
            // The lambda may refer to the loop variables, because InChild runs it in the child
            // before it returns. LoadProcedures and LoadFunctions fill their figures alike, so one
            // line of output fits both.
            Result r = InChild([&](double* out) { functions ? LoadFunctions(objects, out) : LoadProcedures(objects, out); });
            const char* kind = functions ? "functions " : "procedures";
            if (!r.ok) {
                std::printf("%s %6d: failed\n", kind, objects);
                continue;
            }
            std::printf("%s %6d: bulk load %7.2f s, %9.0f rows/s; scripts %7.2f s, %8.0f scripts/s; %7ld KB peak\n",
                        kind, objects, r.seconds, r.figures[0] / r.seconds, r.figures[1], objects / r.figures[1],
                        r.peakKb);
        }
    for (int reports : sizes) {
        Result r = InChild([&](double* out) { LoadReports(reports, out); });
        if (!r.ok) {
            std::printf("reports    %6d + %d files: failed\n", reports, reports);
            continue;
        }
        std::printf("reports    %6d + %d files: load %7.2f s, %9.0f reports/s; %7ld KB peak\n", reports, reports,
                    r.seconds, r.figures[0] / r.seconds, r.peakKb);
    }
    for (int components : {2000, 20000}) {
        Result r = InChild([&](double* out) { RebuildXmlSchema(components, out); });
        if (!r.ok) {
            std::printf("XML schema collection %6d components: failed\n", components);
            continue;
        }
        // The recorded answers are held in memory before the rebuild starts:
        // the growth past them is the rebuild's own.
        std::printf("XML schema collection %6d components: rebuild %7.2f s, %9.0f rows/s, %8.0f components/s; "
                    "%7ld KB peak, %7.0f KB of it before the rebuild\n",
                    components, r.seconds, r.figures[0] / r.seconds, components / r.seconds, r.peakKb, r.figures[1]);
    }
    // The process id in the name keeps two runs at the same time out of each other's databases.
    const std::string dir = std::filesystem::temp_directory_path() / ("catalog_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Statement by statement every statement is a commit of its own (a
    // disk flush each): 1,000 of them; in one transaction 10,000.
    for (bool transaction : {false, true}) {
        const int statements = transaction ? 10000 : 1000;
        const char* mode = transaction ? "in one transaction" : "statement by statement";
        // Each of the four runs needs a new database file, because its script begins with CREATE
        // TABLE t and would fail where that table exists.
        const std::string a = dir + "/runner" + (transaction ? "_tx" : "") + ".db";
        const std::string b = dir + "/sqlite3" + (transaction ? "_tx" : "") + ".db";
        Result runner = InChild([&](double* out) { RunThroughRunner(a, statements, transaction, out); });
        Result tool = InChild([&](double* out) { RunThroughSqlite3(b, statements, transaction, out); });
        std::printf("%5d statements %-22s: runner %7.2f s (%8.0f statements/s, %7ld KB peak, %.0f rows)%s\n", statements,
                    mode, runner.seconds, statements / runner.seconds, runner.peakKb, runner.figures[0],
                    runner.ok ? "" : " FAILED");
        std::printf("%5d statements %-22s: sqlite3 %7.2f s (%8.0f statements/s)%s\n", statements, mode, tool.seconds,
                    statements / tool.seconds, tool.ok ? "" : " FAILED");
    }
    // The children have ended by now, so nothing has the databases open. The .sql files written
    // for sqlite3 lie in the same folder and go with it.
    std::filesystem::remove_all(dir);
    return 0;
}
