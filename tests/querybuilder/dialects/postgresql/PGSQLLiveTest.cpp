// PostgreSQL 15 decides (a private server on a Unix socket, started once for
// the program; the cases skip without it): our statements return the rows of
// the originals over the fixture, and our texts of the server's own view
// bodies the rows of those bodies over the live catalog; the column loader,
// through [PostgreSQL Unicode] and the real ODBC metadata provider, gives
// each column's type, size, precision and scale, nullability, key and
// comment as pg_attribute holds them.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "PGSQLTestKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "support/LiveServers.h"
#include "support/TestSupport.h"

namespace {

using namespace pgsqltestkit;

constexpr const char* kDatabase = "corpus";

class PGSQLLive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) return;
        pg.Client("CREATE DATABASE corpus");
        pg.Client(testsupport::ReadFile(CorpusDir() + "/fixture.sql"), kDatabase);
    }
    void SetUp() override {
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) GTEST_SKIP() << pg.Reason;
    }
};

// psql's CSV after its header line; statements that create a table are not
// run (the second text would find the table there).
TvtClientRows Psql() {
    return TvtClientRows("postgresql",
                         [](const std::vector<std::string>& sqls) {
                             std::vector<std::string> run;
                             std::vector<size_t> at;
                             for (size_t i = 0; i < sqls.size(); ++i) {
                                 std::string upper = sqls[i];
                                 for (char& ch : upper)
                                     ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                                 if (upper.find(" INTO ") == std::string::npos &&
                                     upper.find("\nINTO ") == std::string::npos) {
                                     run.push_back(sqls[i]);
                                     at.push_back(i);
                                 }
                             }
                             std::vector<std::optional<std::string>> out(sqls.size());
                             std::vector<std::optional<std::string>> got =
                                 liveservers::PostgreSQL().ClientEach(run, kDatabase);
                             for (size_t k = 0; k < got.size(); ++k) out[at[k]] = std::move(got[k]);
                             return out;
                         },
                         1);
}

// NULLs, duplicate rows, quotes and backslashes in the fixture's texts.
TEST_F(PGSQLLive, OurStatementsReturnTheSameRows) {
    TvtPGSQLSyntaxProvider provider;
    TvtClientRows psql = Psql();
    CheckCorpusRows(Corpus(), CheckCorpus(provider, Corpus()), psql);
}

// The query builder component's texts of the corpus's statements, as loaded
// and after an edit, return the rows of the originals.
TEST_F(PGSQLLive, TheComponentsTextsReturnTheSameRows) {
    TvtPGSQLSyntaxProvider provider;
    TvtClientRows psql = Psql();
    CheckCorpusComponentRows(Corpus(), CheckCorpusComponent(provider, Corpus()), psql);
}

// And the texts the designer's edits write of them.
TEST_F(PGSQLLive, TheDesignersEditsReturnTheSameRows) {
    TvtPGSQLSyntaxProvider provider;
    TvtClientRows psql = Psql();
    CheckCorpusEditRows(Corpus(), CheckCorpusEdits(provider, Corpus()), psql);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST_F(PGSQLLive, SequencesOfGesturesGiveTheRowsMeant) {
    TvtPGSQLSyntaxProvider provider;
    TvtClientRows psql = Psql();
    CheckCorpusSequences(provider, Corpus(), &psql);
}

// Joins whose meaning depends on their order, a union's ORDER BY over a
// derived table and a SELECT without columns, through the component.
TEST_F(PGSQLLive, TheComponentKeepsJoinsOrderAndColumnsAsRead) {
    liveservers::Server& pg = liveservers::PostgreSQL();
    pg.Client("CREATE DATABASE component");
    pg.Client("CREATE TABLE ct (a int, x int); INSERT INTO ct VALUES (1, 1), (2, 2);"
              "CREATE TABLE cu (y int); INSERT INTO cu VALUES (1), (2);"
              "CREATE TABLE cv (x int, y int); INSERT INTO cv VALUES (1, 1);"
              "CREATE TABLE c1 (id int); INSERT INTO c1 VALUES (1), (2), (3);"
              "CREATE TABLE c2 (id int); INSERT INTO c2 VALUES (3), (4);",
              "component");
    TvtPGSQLSyntaxProvider provider;
    TvtClientRows psql(
        "postgresql", [](const std::string& sql) { return liveservers::PostgreSQL().Client(sql, "component"); }, 1);
    CheckComponentRows(provider,
                       {"SELECT ct.a, cu.y, cv.x FROM ct CROSS JOIN cu LEFT JOIN cv ON cv.x = ct.x AND cv.y = cu.y",
                        "SELECT ct.a, cv.x FROM ct CROSS JOIN cu RIGHT JOIN cv ON cv.x = ct.x",
                        "SELECT id FROM (SELECT id FROM c1) x UNION SELECT id FROM c2 ORDER BY id",
                        "SELECT FROM ct WHERE a = 1"},
                       psql);
}

// The bodies whose rows change from one run to the next (the sessions, the
// locks, the statistics and the clock) are compared by whether they run.
bool Changing(const std::string& name) {
    for (const char* word : {"pg_stat", "pg_locks", "activity", "pg_prepared", "pg_backend", "pg_shmem", "pg_cursors",
                             "pg_file_settings", "pg_replication", "pg_settings", "pg_timezone", "pg_hba", "pg_ident",
                             "pg_ls", "pg_config", "pg_available"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

TEST_F(PGSQLLive, OurTextsOfTheServerViewsReturnTheSameRows) {
    const std::vector<TvtNamedText> views = ServerViews();
    if (views.empty()) GTEST_SKIP() << "postgresql-15's view scripts or libpg_query are not installed";
    TvtPGSQLSyntaxProvider provider;
    std::vector<TvtRowsCase> cases;
    // information_schema's bodies name its own domains and functions unqualified.
    const std::string prefix = "SET search_path = information_schema, pg_catalog;\n";
    for (const TvtReadText& t : CheckServerViews(provider, views)) {
        const std::string from = t.Name.rfind("information_schema", 0) == 0 ? prefix : std::string();
        if (Changing(t.Name)) {
            EXPECT_NO_THROW(liveservers::PostgreSQL().Client(from + t.Fast, kDatabase)) << t.Name << ": " << t.Fast;
            continue;
        }
        cases.push_back({t.Name, from + t.Original, {from + t.Fast, from + t.Formatted}});
    }
    TvtClientRows psql = Psql();
    const std::vector<std::string> ran = CheckSameRows(psql, cases);
    EXPECT_EQ(ran.size(), cases.size()) << "the server runs every view body it created";
}

// The catalog fixture: a table created without quotes (so mytable), one
// whose name holds an apostrophe and a backslash, and one in a schema the
// database's search path names after public.
constexpr const char* kCatalog = "catalog";
constexpr const char* kCatalogFixture = R"sql(
CREATE TABLE MyTable (id integer PRIMARY KEY, code char(5) NOT NULL, name varchar(40), flags bit(8),
  mask varbit(12), amount numeric(10, 2), ratio numeric, note text, at timestamp(3));
COMMENT ON COLUMN MyTable.name IS 'the customer''s name';
CREATE TABLE "it's \ here" (k bigint, v varchar(3) NOT NULL, PRIMARY KEY (k, v));
COMMENT ON COLUMN "it's \ here".v IS 'back\slash';
CREATE SCHEMA later;
CREATE TABLE later.deep (x smallint NOT NULL, y numeric(5, 0));
ALTER DATABASE catalog SET search_path = "$user", public, later;
)sql";

struct Session {
    TOdbcConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtPGSQLSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    Session() {
        Db.SetOdbcConnectionString(liveservers::PostgreSQL().ConnectionString(kCatalog));
        Db.Open();
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Session() { Container.reset(); }
};

// "name type size precision scale [pk] [null] comment" per field.
std::vector<std::string> FieldLines(TvtMetadataObject& object) {
    std::vector<std::string> out;
    for (int i = 0; i < object.GetFields().GetCount(); ++i) {
        const TvtMetadataField& f = *object.GetFields().GetField(i);
        out.push_back(f.GetName().GetUnquotedText() + " " + f.FieldTypeName + " " + std::to_string(f.Size) + " " +
                      std::to_string(f.Precision) + " " + std::to_string(f.Scale) + (f.PrimaryKey ? " pk" : "") +
                      (f.Nullable ? " null" : "") + " " + f.ShortDescription);
    }
    return out;
}

// The same as psql reads pg_attribute, the sizes from the information
// schema's columns (characters, bits, numeric precision and scale).
std::vector<std::string> PsqlFields(const std::string& schema, const std::string& table) {
    const std::string s = TvtPGSQLSyntaxProvider::StringLiteral(schema);
    const std::string t = TvtPGSQLSyntaxProvider::StringLiteral(table);
    std::istringstream out(liveservers::PostgreSQL().Client(
        "SELECT a.attname || ' ' || format_type(a.atttypid, NULL) || ' ' || "
        "coalesce(c.character_maximum_length, 0) || ' ' || "
        "CASE WHEN c.data_type = 'numeric' THEN coalesce(c.numeric_precision, 0) ELSE 0 END || ' ' || "
        "CASE WHEN c.data_type = 'numeric' THEN coalesce(c.numeric_scale, 0) ELSE 0 END || "
        "CASE WHEN EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
        "AND a.attnum = ANY (i.indkey)) THEN ' pk' ELSE '' END || "
        "CASE WHEN a.attnotnull THEN '' ELSE ' null' END || ' ' || coalesce(col_description(a.attrelid, a.attnum), '') "
        "FROM pg_attribute a JOIN pg_class r ON r.oid = a.attrelid JOIN pg_namespace n ON n.oid = r.relnamespace "
        "JOIN information_schema.columns c ON c.table_schema = n.nspname AND c.table_name = r.relname "
        "AND c.column_name = a.attname "
        "WHERE n.nspname = " + s + " AND r.relname = " + t + " AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum", kCatalog));
    std::vector<std::string> lines;
    std::string line;
    std::getline(out, line);  // the header
    while (std::getline(out, line)) {
        // psql's CSV quotes a value with a quote, a comma or a backslash in it.
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
            line = line.substr(1, line.size() - 2);
            for (size_t at = line.find("\"\""); at != std::string::npos; at = line.find("\"\"", at + 1)) line.erase(at, 1);
        }
        lines.push_back(line);
    }
    return lines;
}

class PGSQLCatalogLive : public PGSQLLive {
protected:
    static void SetUpTestSuite() {
        liveservers::Server& pg = liveservers::PostgreSQL();
        if (!pg.Available) return;
        pg.Client("CREATE DATABASE catalog");
        pg.Client(kCatalogFixture, kCatalog);
    }
};

// Names as typed in the designer: MyTable without quotes, the quoted name,
// and deep without its schema (found on the search path after public).
TEST_F(PGSQLCatalogLive, ColumnLoaderGivesWhatPgAttributeHolds) {
    Session s;
    const struct {
        const char* Schema;
        const char* Typed;
        bool Quoted;
        const char* Table;  // as the catalog holds it
        const char* InSchema;
    } objects[] = {{"", "MyTable", false, "mytable", "public"},
                   {"public", "it's \\ here", true, "it's \\ here", "public"},
                   {"", "deep", false, "deep", "later"},
                   {"LATER", "DEEP", false, "deep", "later"}};
    for (const auto& o : objects) {
        SCOPED_TRACE(std::string(o.Schema) + "." + o.Typed);
        const std::vector<std::string> expected = PsqlFields(o.InSchema, o.Table);
        ASSERT_FALSE(expected.empty());
        auto table = std::make_unique<TvtMetadataTable>(s.Container.get(), &s.Context);
        table->SetName(TastTokenIdentifier::CreateWith(&s.Context, o.Quoted, o.Typed).get());
        if (*o.Schema) table->SetSchema(TastTokenIdentifier::CreateWith(&s.Context, false, o.Schema).get());
        s.Dialect.LoadFieldsFromCatalog(s.Context, *table);
        EXPECT_EQ(FieldLines(*table), expected);
    }
}

}  // namespace
