// The catalog queries on live servers through the ODBC metadata provider:
// SQLite (main and an attached database, checked against python3's sqlite3),
// PostgreSQL 15 (checked against psql --csv reading pg_class and
// pg_constraint) and MariaDB 10.11 (checked against the mariadb client).
// The two servers run once for the whole program on Unix sockets in a
// private folder (support/LiveServers.h); without their programs the cases skip.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "CatalogSQLKit.h"
#include "support/LiveServers.h"
#include "platform/db/OdbcConnection.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "sqlite/SqliteConnection.h"
#include "support/TestSupport.h"

namespace {

using namespace catsqlkit;

// The base class has already built the provider, dialect, context and container around Db when
// this body runs, so the connection string is all that is left to set. The body does not open the
// connection; the SQLite case calls Open itself because it must attach a second file before the
// first load.
struct Session : SessionOf<TOdbcConnection> {
    explicit Session(const std::string& connectionString) { Db.SetOdbcConnectionString(connectionString); }
};

// Cuts client output into rows of cells. Blank lines are dropped, so a returned row has at least
// one cell and callers may read row[0] unchecked. Quoting is not understood: a separator inside a
// value splits it. With '\n' as separator a whole line becomes one cell.
std::vector<std::vector<std::string>> Lines(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, separator)) cells.push_back(cell);
        // getline yields no last cell when the line ends in a separator: "a,b," gives a and b, and
        // this adds the empty third cell. Without it, code that indexes cells by column number
        // would read past the end when the last column is empty.
        if (!line.empty() && line.back() == separator) cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// "a, b" -> "a;b" (names as the catalog prints them, quotes dropped).
std::string Columns(const std::string& list) {
    // Brings a printed column list into the form that FieldList gives, so that both sides compare
    // as text: "pa, pb, pc" becomes "pa;pb;pc". Blanks and double quotes are dropped wherever they
    // stand, also inside a quoted name, so the test tables use column names without them.
    std::string out;
    for (char ch : list)
        if (ch == ' ' || ch == '"') continue;
        else out += ch == ',' ? ';' : ch;
    return out;
}

// ======================================================================
// SQLite

class SQLiteLive : public ::testing::Test {
protected:
    // Runs once for the suite and builds both files with python, so the expected and the tested
    // reading share no code. The files differ in one table, main_only against aux_only, which
    // shows up a load that reads the wrong file. The oddly quoted table is named odd 'name" with
    // both kinds of quote in it; the doubled quote stands for one.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        testsupport::RunPython(R"PY(
import sqlite3, sys
for path, extra in ((sys.argv[1], 'main_only'), (sys.argv[2], 'aux_only')):
    con = sqlite3.connect(path)
    con.executescript('''
        create table customers(id integer primary key, name text);
        create table orders(id integer primary key, customer_id integer references customers(id));
        create index orders_customer on orders(customer_id);
        create view customer_orders as select c.name, o.id from customers c join orders o on o.customer_id = c.id;
        create table "odd 'name""" (x);
        create table %s(y);
    ''' % extra)
    con.commit()

)PY",
                               {dir_->file("main.db"), dir_->file("other.db")});
    }
    // Pairs with the new in SetUpTestSuite. The folder must outlive the last case, since each case
    // opens the files in it again.
    static void TearDownTestSuite() { delete dir_; }

    // "kind||name" lines of one file's sqlite_master, as python reads them.
    static Set PythonObjects(const std::string& file) {
        // Prints the lines in the very shape of Objects: the middle field stays empty because the
        // loaded SQLite objects carry no schema, as in "table||customers". sqlite_master also
        // lists indexes; the condition on type keeps orders_customer out.
        std::string out = testsupport::RunPython(R"PY(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for kind, name in con.execute("select type, name from sqlite_master where type in ('table', 'view')"):
    print('%s||%s' % (kind, name))
)PY",
                                                 {file})
                              .out;
        Set s;
        // Splitting at '\n' leaves each line whole in row[0], so the "|" signs inside it survive
        // for the comparison with Objects.
        for (auto& row : Lines(out, '\n')) s.insert(row[0]);
        return s;
    }

    static testsupport::TempDir* dir_;
};

testsupport::TempDir* SQLiteLive::dir_ = nullptr;

// Loads main, aux, MAIN and an unknown name in turn through one connection. Reset puts an empty
// container in place before each further load, so a comparison sees the objects of one load and
// not a sum of several.
TEST_F(SQLiteLive, MainAndAttachedDatabaseEqualPythonsReading) {
    Session s(testsupport::SQLiteConnectionString(dir_->file("main.db")));
    s.Dialect.SetIdentCaseSens(icsNonSensitive);
    s.Db.Open();
    // An attached database belongs to the connection that attached it. The loads below see aux
    // because the provider runs its SQL on this same Db; a second session would not know the name.
    s.Db.Execute("attach database '" + dir_->file("other.db") + "' as aux");
    EXPECT_EQ(SQLiteIsSupportConnectedServer(&s.Provider), kvtServerThisProduct);

    // Without a database name the main file is read. The set from python holds main_only but not
    // aux_only, so objects leaking in from the attached file would make the sets differ.
    ASSERT_TRUE(SQLiteLoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*s.Container), PythonObjects(dir_->file("main.db")));

    s.Reset();
    // The temporary from Name lives until the end of this statement, which covers the call.
    // Keeping the raw pointer for a later line would leave it dangling.
    ASSERT_TRUE(SQLiteLoadMetadataObjects(s.Context, *s.Container, nullptr, s.Name("aux").get()));
    EXPECT_EQ(Objects(*s.Container), PythonObjects(dir_->file("other.db")));
    for (int i = 0; i < s.Container->GetCount(); ++i)
        EXPECT_EQ(s.Container->GetObject(i)->GetDatabase().GetUnquotedText(), "aux");

    // The database name MAIN reads main.
    s.Reset();
    ASSERT_TRUE(SQLiteLoadMetadataObjects(s.Context, *s.Container, nullptr, s.Name("MAIN").get()));
    EXPECT_EQ(Objects(*s.Container), PythonObjects(dir_->file("main.db")));

    // A database that is not attached: the query fails, nothing is loaded.
    s.Reset();
    EXPECT_FALSE(SQLiteLoadMetadataObjects(s.Context, *s.Container, nullptr, s.Name("nowhere").get()));
    EXPECT_EQ(s.Container->GetCount(), 0);
}

// ======================================================================
// PostgreSQL

class PostgreSQLLive : public ::testing::Test {
protected:
    // Creates the schema once for the suite. When the server is not available it returns quietly,
    // because SetUp reports the skip for each case. The first statement goes to the client's own
    // default database, as shop must exist before the second call can connect to it; within the
    // script, referenced tables come before the tables that refer to them.
    static void SetUpTestSuite() {
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) return;
        pg.Client("create database shop");
        pg.Client(R"(
create schema tmpx;
create table customers(id int primary key, name text);
create table orders(id int primary key, customer_id int references customers(id));
-- a key of three columns declared in another order than the table's columns
create table parent(c int, b int, a int, primary key (a, b, c));
create table child(id int primary key, pa int, pb int, pc int,
                   constraint child_parent foreign key (pa, pb, pc) references parent(a, b, c));
-- two keys between the same two tables
create table person(id int primary key);
create table doc(id int primary key, author int, reviewer int,
                 constraint doc_author foreign key (author) references person(id),
                 constraint doc_reviewer foreign key (reviewer) references person(id));
create table tmpx.scratch(id int primary key, doc_id int references public.doc(id));
-- two keys of two columns between the same two tables
create table pair(a int, b int, primary key (a, b));
create table pairref(id int primary key, x1 int, x2 int, y1 int, y2 int,
                     constraint pr_x foreign key (x1, x2) references pair(a, b),
                     constraint pr_y foreign key (y1, y2) references pair(a, b));
create table pg_mine(x int);
create view customer_orders as select c.name, o.id from customers c join orders o on o.customer_id = c.id;
)",
                  "shop");
    }

    // Gives each case a new session with an empty container. The two catalog routines are hung
    // into the dialect so that a load called without a database name can ask the server for the
    // current one and for its default schemas.
    void SetUp() override {
        liveservers::Server& pg = liveservers::PostgreSQL();
        // GTEST_SKIP returns from SetUp and the body of the case is then not run. That matters
        // because session_ stays null on this path and the bodies dereference it at once.
        if (!pg.Available) GTEST_SKIP() << pg.Reason;
        session_ = std::make_unique<Session>(pg.ConnectionString("shop"));
        session_->Dialect.SetIdentCaseSens(icsSensitiveLowerCase);  // PostgreSQL folds names to lower case
        session_->Dialect.DefaultDatabase = PostgreSQLGetDefaultDatabaseName;
        session_->Dialect.DefaultSchemas = PostgreSQLGetDefaultSchemaNames;
    }

    // The expected side of the object cases. A row is marked as system when its schema is
    // pg_catalog or information_schema or its own name starts with pg_: "public,pg_mine,r" becomes
    // "table|public|pg_mine|system", while "public,customers,r" becomes "table|public|customers".
    static Set PsqlObjects() {
        Set s;
        auto rows = Lines(liveservers::PostgreSQL().Client(
                              "select n.nspname, c.relname, c.relkind from pg_class c join pg_namespace n on "
                              "n.oid = c.relnamespace where c.relkind in ('r', 'v')",
                              "shop"),
                          ',');
        // Starts at 1 because psql's csv output opens with a line of column names.
        for (size_t i = 1; i < rows.size(); ++i) {
            const auto& r = rows[i];
            // rfind with position 0 can match at the start of the text and nowhere else, so this
            // is a prefix test: pg_mine passes and my_pg_table does not.
            const bool system = r[0] == "pg_catalog" || r[0] == "information_schema" || r[1].rfind("pg_", 0) == 0;
            // The query lets through relkind r and v alone, so a row that is not r must be a view.
            s.insert(std::string(r[2] == "r" ? "table" : "view") + "|" + r[0] + "|" + r[1] + (system ? "|system" : ""));
        }
        return s;
    }

    // From pg_get_constraintdef: "FOREIGN KEY (a, b) REFERENCES t(x, y)".
    static std::multiset<std::string> PsqlRelations() {
        // Reads the foreign keys from pg_constraint and writes them as Relations does, with the
        // referenced table first. confrelid is that table and conrelid the one holding the key.
        // The commas of the constraint text are sent as "/" because Lines would otherwise cut
        // "FOREIGN KEY (pa, pb, pc)" into several cells.
        std::multiset<std::string> out;
        auto rows = Lines(liveservers::PostgreSQL().Client(
                              "select kn.nspname, kt.relname, fn.nspname, ft.relname, "
                              "replace(pg_get_constraintdef(c.oid), ',', '/') from pg_constraint c "
                              "join pg_class kt on kt.oid = c.confrelid join pg_namespace kn on kn.oid = "
                              "kt.relnamespace join pg_class ft on ft.oid = c.conrelid join pg_namespace fn on "
                              "fn.oid = ft.relnamespace where c.contype = 'f'",
                              "shop"),
                          ',');
        // Group 1 is the child's column list and group 2 the key's. The part [^(]* runs over the
        // name of the referenced table up to its opening bracket, so the name may come with or
        // without a schema.
        const std::regex def(R"re(FOREIGN KEY \((.*)\) REFERENCES [^(]*\((.*)\))re");
        for (size_t i = 1; i < rows.size(); ++i) {
            // Cell 4 is the constraint text. The slashes are turned back into commas first,
            // because Columns looks for commas to write its semicolons.
            std::string text = rows[i][4];
            for (char& ch : text)
                if (ch == '/') ch = ',';
            std::smatch m;
            if (!std::regex_search(text, m, def)) continue;
            // The groups are used in reverse order, since the text names the child's columns first
            // and the dump the key's: child_parent gives "public.parent(a;b;c) <-
            // public.child(pa;pb;pc)".
            out.insert(rows[i][0] + "." + rows[i][1] + "(" + Columns(m[2]) + ") <- " + rows[i][2] + "." +
                       rows[i][3] + "(" + Columns(m[1]) + ")");
        }
        return out;
    }

    // Null until SetUp has passed its check of the server; made anew for each case and freed with
    // the fixture.
    std::unique_ptr<Session> session_;
};

// Calls the catalog routines directly, without loading objects. The default schemas are compared
// as a vector because their order counts, pg_catalog before public; the full list of schemas is
// compared as a set, where order is of no interest.
TEST_F(PostgreSQLLive, ServerDefaultsAndSchemas) {
    Session& s = *session_;
    EXPECT_EQ(PostgreSQLIsSupportConnectedServer(&s.Provider), kvtServerThisProduct);
    // Another product's check on the same server fails or says "other".
    EXPECT_EQ(MSSQLIsSupportConnectedServer(&s.Provider), kvtServerCheckFailed);

    auto db = PostgreSQLGetDefaultDatabaseName(s.Context);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetUnquotedText(), "shop");

    auto schemas = TastNodeBase::New<TSQLIdentifiersCollection>(&s.Context);
    ASSERT_TRUE(PostgreSQLGetDefaultSchemaNames(s.Context, *schemas));
    std::vector<std::string> names;
    for (int i = 0; i < schemas->GetCount(); ++i) names.push_back(schemas->GetItem(i)->GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"pg_catalog", "public"}));

    auto list = TastNodeBase::New<TSQLIdentifiersCollection>(&s.Context);
    ASSERT_TRUE(PostgreSQLGetSchemasList(s.Context, *list, nullptr));
    Set got;
    for (int i = 0; i < list->GetCount(); ++i) got.insert(list->GetItem(i)->GetText());
    Set expected;
    for (auto& r : Lines(liveservers::PostgreSQL().Client("select nspname from pg_namespace", "shop"), ','))
        expected.insert(r[0]);
    // The loop above takes the csv header line in as if it were a schema, so its text is removed
    // again before the comparison.
    expected.erase("nspname");
    EXPECT_EQ(got, expected);
    // Another database's schemas are not listed.
    EXPECT_FALSE(PostgreSQLGetSchemasList(s.Context, *list, s.Name("other").get()));
}

TEST_F(PostgreSQLLive, ObjectsWithSystemMarksEqualPsql) {
    Session& s = *session_;
    ASSERT_TRUE(PostgreSQLLoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*s.Container, true), PsqlObjects());
    // No database was named in the call, so this name can only have come from the server while the
    // load ran.
    EXPECT_EQ(s.Container->GetDefaultDatabase().GetUnquotedText(), "shop");
    // Spot checks of the three system rules.
    const Set got = Objects(*s.Container, true);
    EXPECT_TRUE(got.count("table|public|pg_mine|system"));
    EXPECT_TRUE(got.count("table|pg_catalog|pg_class|system"));
    EXPECT_TRUE(got.count("table|public|customers"));
    EXPECT_TRUE(got.count("view|public|customer_orders"));
    // Objects of another database are not this routine's.
    s.Reset();
    EXPECT_FALSE(PostgreSQLLoadMetadataObjects(s.Context, *s.Container, nullptr, s.Name("other").get()));
}

// Combines an excluding rule on the schema with an including rule on the object name. An object
// must pass both: public.customers stays, pg_catalog.pg_class falls to the first rule and
// public.orders to the second.
TEST_F(PostgreSQLLive, FilterConditionIsSentInsteadOfThePlaceholder) {
    Session& s = *session_;
    TvtMetadataFilter filter;
    // This rule is filled in completely before the second Add, so no reference is used after the
    // filter has grown.
    auto& rule = filter.Add();
    rule.SchemaMask = "pg%";
    rule.Exclude = true;
    auto& only = filter.Add();
    only.ObjectMask = "c%";
    ASSERT_TRUE(PostgreSQLLoadMetadataObjects(s.Context, *s.Container, &filter, nullptr));
    // The server applied the condition: what came back is what the filter accepts.
    const Set all = PsqlObjects();
    Set expected;
    for (const std::string& line : all) {
        const auto cells = Lines(line, '|')[0];
        // Works out in C++ what the two masks mean: the schema must not start with pg and the name
        // must start with c. The cells are kind, schema and name; a fourth one, "system", is left
        // out because Objects is called without system marks below.
        if (cells[1].rfind("pg", 0) != 0 && cells[2][0] == 'c') expected.insert(cells[0] + "|" + cells[1] + "|" + cells[2]);
    }
    EXPECT_EQ(Objects(*s.Container), expected);
    for (const std::string& line : Objects(*s.Container)) {
        EXPECT_EQ(line.find("|pg_"), std::string::npos) << line;
        const std::string name = line.substr(line.rfind('|') + 1);
        EXPECT_EQ(name[0], 'c') << line;
    }
    // Guards against a pass on two empty sets, which the comparison and the loop above would both
    // accept.
    EXPECT_TRUE(Objects(*s.Container).count("table|public|customers"));
}

// The objects are loaded first because a relation is stored on its referenced object; without that
// object in the container there is nowhere to put it. Relations gives a multiset, so a relation
// loaded twice would not go unnoticed.
TEST_F(PostgreSQLLive, RelationsEqualPgConstraint) {
    Session& s = *session_;
    ASSERT_TRUE(PostgreSQLLoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr));
    ASSERT_TRUE(PostgreSQLLoadMetadataRelations(s.Context, *s.Container, nullptr, nullptr));
    const auto got = Relations(*s.Container);
    EXPECT_EQ(got, PsqlRelations());
    // The relation sits on the referenced table, paired in key order, and
    // the two keys between person and doc stay apart.
    EXPECT_TRUE(got.count("public.parent(a;b;c) <- public.child(pa;pb;pc)"));
    EXPECT_TRUE(got.count("public.person(id) <- public.doc(author)"));
    EXPECT_TRUE(got.count("public.person(id) <- public.doc(reviewer)"));
    EXPECT_TRUE(got.count("public.doc(id) <- tmpx.scratch(doc_id)"));
    EXPECT_TRUE(got.count("public.pair(a;b) <- public.pairref(x1;x2)"));
    EXPECT_TRUE(got.count("public.pair(a;b) <- public.pairref(y1;y2)"));

    // Another database's relations are not this routine's.
    EXPECT_FALSE(PostgreSQLLoadMetadataRelations(s.Context, *s.Container, nullptr, s.Name("other").get()));
}

// Loads the same database through two routine groups. The dumps of the first load are copies made
// of plain strings, so they stay valid after Reset has destroyed the container they came from.
TEST_F(PostgreSQLLive, SQL92GroupGivesTheSameTablesViewsAndRelations) {
    Session& s = *session_;
    ASSERT_TRUE(PostgreSQLLoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr));
    ASSERT_TRUE(PostgreSQLLoadMetadataRelations(s.Context, *s.Container, nullptr, nullptr));
    const Set pgObjects = Objects(*s.Container);
    const auto pgRelations = Relations(*s.Container);

    s.Reset();
    ASSERT_TRUE(SQL92LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr));
    ASSERT_TRUE(SQL92LoadMetadataRelations(s.Context, *s.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*s.Container), pgObjects);
    EXPECT_EQ(Relations(*s.Container), pgRelations);
    EXPECT_EQ(SQL92GetDefaultDatabaseName(s.Context)->GetUnquotedText(), "shop");
}

// ======================================================================
// MariaDB

class MariaDBLive : public ::testing::Test {
protected:
    // Builds the databases of the suite in one script. "use shop" makes the unqualified tables
    // land there. The engine is named because MariaDB has engines that accept a foreign key clause
    // and store nothing, and then the relation case would have no rows to compare.
    static void SetUpTestSuite() {
        liveservers::Server& m = liveservers::MariaDB();
        if (!m.Available) return;
        m.Client(R"(
create database shop;
use shop;
create table customers(id int primary key, name text) engine=InnoDB;
create table orders(id int primary key, customer_id int, foreign key (customer_id) references customers(id)) engine=InnoDB;
create table parent(c int, b int, a int, primary key (a, b, c)) engine=InnoDB;
create table child(id int primary key, pa int, pb int, pc int,
  constraint child_parent foreign key (pa, pb, pc) references parent(a, b, c)) engine=InnoDB;
create table person(id int primary key) engine=InnoDB;
create table doc(id int primary key, author int, reviewer int,
  constraint doc_author foreign key (author) references person(id),
  constraint doc_reviewer foreign key (reviewer) references person(id)) engine=InnoDB;
create view customer_orders as select c.name, o.id from customers c join orders o on o.customer_id = c.id;
create database `o'reilly`;
create table `o'reilly`.books(id int);
create database `a_b`;
create table `a_b`.only_here(id int);
create database `axb`;
create table `axb`.not_here(id int);
)");
    }
    // Does no more than skip when the server is missing. The session is made by Open in each case,
    // because the cases differ in the database they connect to.
    void SetUp() override {
        liveservers::Server& m = liveservers::MariaDB();
        if (!m.Available) GTEST_SKIP() << m.Reason;
    }
    // An empty name gives a session without a current database. Schemas is switched off because
    // MySQL and MariaDB have databases but no schemas below them, so the dumps show an empty
    // schema field, as in "table||orders".
    std::unique_ptr<Session> Open(const std::string& database) {
        auto s = std::make_unique<Session>(liveservers::MariaDB().ConnectionString(database));
        s->Dialect.SetIdentCaseSens(icsNonSensitive);
        s->Dialect.Schemas = false;
        s->Dialect.DefaultDatabase = MySQLGetDefaultDatabaseName;
        return s;
    }
};

TEST_F(MariaDBLive, CheckAndVersionText) {
    auto s = Open("shop");
    EXPECT_EQ(MySQLIsSupportConnectedServer(&s->Provider), kvtServerThisProduct);
    EXPECT_EQ(PostgreSQLIsSupportConnectedServer(&s->Provider), kvtServerCheckFailed);
    // "10.11.19-MariaDB-..." weighs 10*10000 + 11*100 + 19.
    const std::string text = liveservers::MariaDB().Client("select version()");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"((\d+)\.(\d+)\.(\d+))")));
    // The weight of a part depends on its number of digits. A minor of one digit counts 1000 each,
    // of two digits 100 each; a patch counts 10 or 1. So 10.11.19 gives 100000 + 1100 + 19 =
    // 101119, and 5.1.7 would give 50000 + 1000 + 70 = 51070.
    auto weigh = [](const std::string& run, int one, int more) { return std::stoi(run) * (run.size() == 1 ? one : more); };
    const int expected = std::stoi(m[1]) * 10000 + weigh(m[2], 1000, 100) + weigh(m[3], 10, 1);
    EXPECT_EQ(MySQLGetServerVersion(&s->Provider), expected);
    EXPECT_GT(expected, 49999);
}

// Compares both loads with the client's reading of information_schema. No line is skipped here,
// unlike with psql, so the client's output has to come without a header line.
TEST_F(MariaDBLive, ObjectsAndRelationsOfTheCurrentDatabase) {
    auto s = Open("shop");
    ASSERT_TRUE(MySQLLoadMetadataObjects(s->Context, *s->Container, nullptr, nullptr));
    Set expected;
    for (auto& r : Lines(liveservers::MariaDB().Client(
                             "select table_name, table_type from information_schema.tables where table_schema='shop'"),
                         '\t'))
        expected.insert(std::string(r[1] == "VIEW" ? "view" : "table") + "||" + r[0]);
    EXPECT_EQ(Objects(*s->Container), expected);
    EXPECT_EQ(s->Container->GetDefaultDatabase().GetUnquotedText(), "shop");

    ASSERT_TRUE(MySQLLoadMetadataRelations(s->Context, *s->Container, nullptr, nullptr));
    // The client's reading: each constraint's column pairs in their order.
    std::map<std::string, std::pair<std::string, std::string>> pairs;
    // Holds for each constraint the two table names as ".parent|.child"; the dots stand after the
    // empty schema. The key joins constraint and table name, so equal constraint names on two
    // tables would stay apart.
    std::map<std::string, std::string> heads;
    for (auto& r : Lines(liveservers::MariaDB().Client(
                             "select constraint_name, table_name, column_name, referenced_table_name, "
                             "referenced_column_name from information_schema.key_column_usage where table_schema = "
                             "'shop' and referenced_table_name is not null order by constraint_name, ordinal_position"),
                         '\t')) {
        auto& p = pairs[r[0] + r[1]];
        // Columns are appended in the order the rows arrive, which the query fixes by
        // ordinal_position. For child_parent this builds "a;b;c" on the key side and, on the next
        // line, "pa;pb;pc" on the child side.
        p.first += (p.first.empty() ? "" : ";") + r[4];
        p.second += (p.second.empty() ? "" : ";") + r[2];
        heads[r[0] + r[1]] = "." + r[3] + "|." + r[1];
    }
    std::multiset<std::string> want;
    for (auto& [k, p] : pairs) {
        const std::string h = heads[k];
        const size_t bar = h.find('|');
        // Puts the two halves together: ".parent|.child" with the lists above becomes
        // ".parent(a;b;c) <- .child(pa;pb;pc)".
        want.insert(h.substr(0, bar) + "(" + p.first + ") <- " + h.substr(bar + 1) + "(" + p.second + ")");
    }
    const auto got = Relations(*s->Container);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(got.count(".parent(a;b;c) <- .child(pa;pb;pc)"));
    EXPECT_EQ(got.count(".person(id) <- .doc(author)") + got.count(".person(id) <- .doc(reviewer)"), 2u);
}

// With no current database to fall back on, the load takes in the server's own databases too. The
// database is therefore part of the dump, as in "table|shop||orders", or tables of equal name in
// two databases would fall together in the set. A SYSTEM VIEW counts as a view because the test
// looks for VIEW anywhere in the type.
TEST_F(MariaDBLive, WithoutACurrentDatabaseEveryDatabaseIsLoaded) {
    auto s = Open("");
    ASSERT_TRUE(MySQLLoadMetadataObjects(s->Context, *s->Container, nullptr, nullptr));
    Set expected;
    for (auto& r : Lines(liveservers::MariaDB().Client(
                             "select table_schema, table_name, table_type from information_schema.tables where "
                             "table_type in ('BASE TABLE', 'SYSTEM TABLE', 'VIEW', 'SYSTEM VIEW')"),
                         '\t'))
        expected.insert(std::string(r[2].find("VIEW") != std::string::npos ? "view" : "table") + "|" + r[0] + "||" +
                        r[1]);
    EXPECT_EQ(Objects(*s->Container, false, true), expected);
}

// Each name reaches the load as an ordinary database name. The quote in o'reilly would end an SQL
// literal if it were sent undoubled, and a_b has the neighbour axb that an unescaped LIKE pattern
// would match as well.
TEST_F(MariaDBLive, DatabaseNamesWithQuotesAndWildcardsSelectOnlyThatDatabase) {
    auto s = Open("shop");
    ASSERT_TRUE(MySQLLoadMetadataObjects(s->Context, *s->Container, nullptr, s->Name("o'reilly").get()));
    EXPECT_EQ(Objects(*s->Container), (Set{"table||books"}));
    s->Reset();
    // "_" is a wildcard of LIKE: a_b must not load axb's tables.
    ASSERT_TRUE(MySQLLoadMetadataObjects(s->Context, *s->Container, nullptr, s->Name("a_b").get()));
    EXPECT_EQ(Objects(*s->Container), (Set{"table||only_here"}));
}

TEST_F(MariaDBLive, SQL92GroupGivesTheSameTablesAndViews) {
    auto s = Open("shop");
    // information_schema on this server reports the database in its schema column, so the SQL-92
    // routine needs a dialect with schemas. The loop below keeps the objects whose schema is shop
    // and writes them with an empty schema field, to match the dump of the MySQL routine.
    s->Dialect.Schemas = true;
    ASSERT_TRUE(SQL92LoadMetadataObjects(s->Context, *s->Container, nullptr, nullptr));
    Set shop;
    for (int i = 0; i < s->Container->GetCount(); ++i) {
        const TvtMetadataObject* o = s->Container->GetObject(i);
        if (o->GetSchema().GetText() == "shop") shop.insert(Kind(*o) + "||" + o->GetName().GetText());
    }
    // A second session, because the MySQL routine is to run with Schemas switched off again, as
    // Open sets it.
    auto m = Open("shop");
    ASSERT_TRUE(MySQLLoadMetadataObjects(m->Context, *m->Container, nullptr, nullptr));
    EXPECT_EQ(shop, Objects(*m->Container));
}

}  // namespace
