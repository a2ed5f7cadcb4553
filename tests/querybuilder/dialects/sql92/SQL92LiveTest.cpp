// The SQL-92 dialect against live databases: PostgreSQL 15 (a private server
// on a Unix socket, started once for the program, skipped with the reason
// when it is not installed) and SQLite through its ODBC driver.
//
//   - the corpus's statements and our texts of them return the same rows on
//     PostgreSQL (corpus/postgresql.ran lists which it runs);
//   - the view bodies of PostgreSQL's own information_schema.sql (Debian's
//     postgresql-15, read where it is installed, never copied here) are read
//     or refused as reviewed (corpus/pg_information_schema.rejected), and
//     each one read returns the same rows as the original over the live
//     catalog;
//   - with UseInformationSchema on, the field query through unixODBC gives
//     the fixture tables' columns as psql --csv reads them, also for a schema
//     and a table named with an apostrophe in a database whose name needs
//     quotes; off, no INFORMATION_SCHEMA query is sent; on a server without
//     the views (SQLite) the fields load as with the setting off.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SQL92CatalogKit.h"
#include "platform/db/OdbcConnection.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/SamplePostgres.h"
#include "support/LiveServers.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/sql92/corpus",
                               {{"statements", TvtParseEntry::SelectStatement}}};
const char* const kInformationSchema = "/usr/share/postgresql/15/information_schema.sql";

TEST(SQL92Live, PostgresReturnsTheSameRowsForOurStatements) {
    liveservers::Server& pg = SamplePostgres();
    TvtSQL92SyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckCorpus(provider, kCorpus);
    TvtClientRows rows = SamplePostgresRows(pg);
    CheckCorpusRows(kCorpus, texts, rows);
}

// And the texts the designer's edits write of them.
TEST(SQL92Live, PostgresReturnsTheSameRowsForTheDesignersEdits) {
    liveservers::Server& pg = SamplePostgres();
    TvtSQL92SyntaxProvider provider;
    TvtClientRows rows = SamplePostgresRows(pg);
    CheckCorpusEditRows(kCorpus, CheckCorpusEdits(provider, kCorpus), rows);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST(SQL92Live, SequencesOfGesturesGiveTheRowsMeant) {
    liveservers::Server& pg = SamplePostgres();
    TvtSQL92SyntaxProvider provider;
    TvtClientRows rows = SamplePostgresRows(pg);
    CheckCorpusSequences(provider, kCorpus, &rows);
}

// ---- the view bodies of PostgreSQL's information_schema.sql

struct ViewBody {
    std::string Name, Body;
};

// Each "CREATE VIEW name AS" and the statement after it, up to the ';' that
// ends its line.
std::vector<ViewBody> ReadViewBodies(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::vector<ViewBody> out;
    const std::string head = "\nCREATE VIEW ";
    for (size_t at = s.find(head); at != std::string::npos; at = s.find(head, at + 1)) {
        const size_t name = at + head.size(), as = s.find(" AS\n", name);
        if (as == std::string::npos || s.find('\n', name) < as) continue;
        const size_t start = as + 4, end = s.find(";\n", start);
        out.push_back({s.substr(name, as - name), s.substr(start, end + 1 - start)});
    }
    return out;
}

TEST(SQL92Live, InformationSchemaViewBodiesReadOrRefusedAsReviewedAndTheSameRows) {
    if (!std::filesystem::exists(kInformationSchema)) GTEST_SKIP() << kInformationSchema << " is not installed";
    const std::vector<ViewBody> views = ReadViewBodies(kInformationSchema);
    ASSERT_GE(views.size(), 60u);
    TvtSQL92SyntaxProvider provider;
    TvtGoldenParser parser(provider);
    std::vector<std::string> refused, readNames, readBodies;
    for (const ViewBody& v : views) {
        TvtGoldenCase c;
        c.Entry = TvtParseEntry::SelectStatement;
        c.Input = v.Body;
        const TvtGoldenResult r = parser.Parse(c);
        if (r.Tree) {
            readNames.push_back(v.Name);
            readBodies.push_back(v.Body);
        } else {
            refused.push_back(v.Name + "\t" + std::to_string(r.ErrorToken.Line) + ":" +
                              std::to_string(r.ErrorToken.Col) + "\t" + r.ErrorToken.Text);
        }
    }
    std::vector<std::string> reviewed = ReadReviewedList(kCorpus.Dir + "/pg_information_schema.rejected");
    for (std::string& line : reviewed) line.erase(std::min(line.size(), line.find("\t#")));  // the reason
    EXPECT_EQ(refused, reviewed);

    const std::vector<TvtReadText> texts = ReadTexts(provider, TvtParseEntry::SelectStatement, readBodies);
    liveservers::Server& pg = SamplePostgres();
    if (!pg.Available) GTEST_SKIP() << pg.Reason;
    std::vector<TvtRowsCase> cases;
    for (size_t i = 0; i < texts.size(); ++i)
        cases.push_back({readNames[i], texts[i].Original, {texts[i].Fast, texts[i].Formatted}});
    TvtClientRows rows = SamplePostgresRows(pg);
    // Every body read is a view PostgreSQL runs.
    EXPECT_EQ(CheckSameRows(rows, cases), readNames);
}

// ---- fields of catalog objects through INFORMATION_SCHEMA

// The ODBC metadata provider, noting every statement it is given.
class TRecordingProvider : public TvtOdbcMetadataProvider {
public:
    using TvtOdbcMetadataProvider::TvtOdbcMetadataProvider;
    std::unique_ptr<TDataSet> CreateDataset(const std::string& sql) override {
        Statements.push_back(sql);
        return TvtOdbcMetadataProvider::CreateDataset(sql);
    }
    std::vector<std::string> Statements;
};

struct Session : TSQL92Session<TOdbcConnection, TRecordingProvider> {
    explicit Session(const std::string& connectionString) {
        Db.SetOdbcConnectionString(connectionString);
        Db.Open();
    }
    bool SentInformationSchema() const {
        for (const std::string& s : Metadata.Statements)
            if (s.find("INFORMATION_SCHEMA") != std::string::npos) return true;
        return false;
    }
};

// The table's fields as psql reads them, one line each as Fields writes
// them: the columns from the catalog's column view, the key columns from
// pg_index.
std::vector<std::string> PsqlFields(liveservers::Server& pg, const std::string& schema, const std::string& table) {
    auto doubled = [](std::string s, char quote) {
        for (size_t at = s.find(quote); at != std::string::npos; at = s.find(quote, at + 2)) s.insert(at, 1, quote);
        return quote + s + quote;
    };
    const std::string relation = doubled(doubled(schema, '"') + "." + doubled(table, '"'), '\'');
    std::istringstream out(pg.Client(
        "SELECT column_name || ' ' || data_type || ' ' || coalesce(character_maximum_length, 0) || ' ' || "
        "coalesce(numeric_precision, 0) || CASE WHEN EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON "
        "a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indisprimary AND i.indrelid = " +
            relation +
            "::regclass AND a.attname = c.column_name) THEN ' pk' ELSE '' END || CASE WHEN is_nullable = 'YES' "
            "THEN ' null' ELSE '' END FROM information_schema.columns c WHERE table_schema = " +
            doubled(schema, '\'') + " AND table_name = " + doubled(table, '\'') + " ORDER BY ordinal_position",
        kSamplePostgresDatabase));
    std::vector<std::string> lines;
    std::string line;
    std::getline(out, line);  // the header
    while (std::getline(out, line)) {
        // A cell with a quote or a comma comes quoted, its quotes doubled.
        if (!line.empty() && line[0] == '"') {
            line = line.substr(1, line.size() - 2);
            for (size_t at = line.find("\"\""); at != std::string::npos; at = line.find("\"\"", at + 1))
                line.erase(at, 1);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(SQL92Live, FieldsThroughInformationSchemaAsPsqlReadsThem) {
    liveservers::Server& pg = SamplePostgres();
    if (!pg.Available) GTEST_SKIP() << pg.Reason;
    Session s(pg.ConnectionString(kSamplePostgresDatabase));
    const struct {
        const char* Schema;
        const char* Table;
    } tables[] = {{"public", "customers"}, {"public", "orders"}, {"public", "order_lines"},
                  {"public", "order 'details\""}, {"o'schema", "it's"}};
    for (const auto& t : tables) {
        SCOPED_TRACE(std::string(t.Schema) + "." + t.Table);
        const std::vector<std::string> expected = PsqlFields(pg, t.Schema, t.Table);
        ASSERT_FALSE(expected.empty());
        for (const char* database : {kSamplePostgresDatabase, ""}) {
            TvtMetadataTable* table = AddTable(*s.Container, database, t.Schema, t.Table);
            s.Dialect.LoadFieldsFromCatalog(s.Context, *table);
            EXPECT_EQ(FieldLines(*table), expected) << "database part: " << database;
        }
    }
    // The database's own views were read, named with the database quoted.
    int qualified = 0;
    for (const std::string& sql : s.Metadata.Statements)
        qualified += sql.find("from \"Tarn Db\".INFORMATION_SCHEMA.COLUMNS c") != std::string::npos;
    EXPECT_EQ(qualified, 5);
    EXPECT_EQ(s.Dialect.GetDefaultDatabaseName(s.Context)->GetUnquotedText(), kSamplePostgresDatabase);
}

TEST(SQL92Live, SettingOffSendsNoInformationSchemaQuery) {
    liveservers::Server& pg = SamplePostgres();
    if (!pg.Available) GTEST_SKIP() << pg.Reason;
    Session s(pg.ConnectionString(kSamplePostgresDatabase));
    s.Dialect.UseInformationSchema = false;
    TvtMetadataTable* table = AddTable(*s.Container, kSamplePostgresDatabase, "public", "customers");
    s.Dialect.LoadTableMetadata(s.Context, *table);
    EXPECT_EQ(table->GetFields().GetCount(), 6);
    EXPECT_FALSE(s.SentInformationSchema());
    s.Dialect.UseInformationSchema = true;
    table = AddTable(*s.Container, kSamplePostgresDatabase, "public", "orders");
    s.Dialect.LoadTableMetadata(s.Context, *table);
    EXPECT_TRUE(s.SentInformationSchema());
}

// SQLite has no INFORMATION_SCHEMA: the field reader stops after the server
// refuses the first view and raises nothing; the fields load as without it.
TEST(SQL92Live, WithoutTheViewsFieldsLoadAsWithTheSettingOff) {
    testsupport::TempDir dir;
    const testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir);
    std::vector<std::string> withViews, without;
    for (bool on : {true, false}) {
        Session s(sample.connectionString);
        s.Dialect.UseInformationSchema = on;
        TvtMetadataTable* table = AddTable(*s.Container, "", "", "customers");
        EXPECT_NO_THROW(s.Dialect.LoadTableMetadata(s.Context, *table));
        (on ? withViews : without) = FieldLines(*table);
        if (on) {
            EXPECT_EQ(s.Metadata.Statements.front(),
                      "select 1 as dummy_value from INFORMATION_SCHEMA.COLUMNS where 0<>0");
        }
        EXPECT_EQ(s.SentInformationSchema(), on);
        EXPECT_EQ(s.Metadata.Statements.size(), on ? 2u : 1u);
    }
    EXPECT_EQ(withViews.size(), 6u);
    EXPECT_EQ(withViews, without);
}

}  // namespace
