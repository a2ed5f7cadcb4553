// Speed of reading a server's catalog into the query builder through the
// ODBC metadata provider: a generated catalog of 10,000 tables of 10 columns
// with 2,000 foreign keys, loaded from SQLite (objects) and, when a
// PostgreSQL connection string is given, from PostgreSQL (objects and
// relations). Prints objects (and relations) per second.
//
//   catalog_sql_bench [--tables N] [--pg "Driver={PostgreSQL Unicode};Servername=/run/x;UID=postgres;Database=b"]
//
// Peers on the same catalog rows: python3's sqlite3 reading sqlite_master of
// the file the bench keeps (its path is printed), and psql --csv reading the
// same pg_class rows.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/db/OdbcConnection.h"
#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "sqlite/SqliteConnection.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

class BenchDialect : public TestSyntaxProvider {
public:
    bool Pg = false;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& c) override {
        return Pg ? PostgreSQLGetDefaultDatabaseName(c) : nullptr;
    }
    void GetDefaultSchemaNames(TvtBaseSQLContext& c, TSQLIdentifiersCollection& l) override {
        if (Pg) PostgreSQLGetDefaultSchemaNames(c, l);
    }
};

// Table t<i> has 10 columns; every fifth table past the first references its
// predecessor: 2,000 keys for 10,000 tables.
void Generate(TDbConnection& db, int tables, bool pg) {
    db.StartTransaction();
    if (pg) db.Execute("create schema bench");
    const std::string prefix = pg ? "bench." : "";
    for (int i = 0; i < tables; ++i) {
        std::string sql = "create table " + prefix + "t" + std::to_string(i) + " (id integer primary key";
        for (int c = 1; c < 9; ++c) sql += ", c" + std::to_string(c) + " varchar(20)";
        if (i % 5 == 4)
            sql += ", ref integer references " + prefix + "t" + std::to_string(i - 1) + "(id)";
        else
            sql += ", ref integer";
        db.Execute(sql + ")");
        // In batches: one transaction of 10,000 tables exhausts PostgreSQL's lock table.
        if (i % 500 == 499) {
            db.Commit();
            db.StartTransaction();
        }
    }
    db.Commit();
}

int CountRelations(TvtMetadataContainer& c) {
    int n = 0;
    for (int i = 0; i < c.GetCount(); ++i) n += c.GetObject(i)->GetRelations().GetCount();
    return n;
}

void Load(const char* label, TDbConnection& db, bool pg) {
    BenchDialect dialect;
    dialect.Pg = pg;
    dialect.SetIdentCaseSens(pg ? icsSensitiveLowerCase : icsNonSensitive);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&dialect);
    TvtOdbcMetadataProvider provider(&db);
    context.SetMetadataProvider(&provider);
    for (int run = 0; run < 3; ++run) {
        TvtMetadataContainer container(&context);
        const auto start = Clock::now();
        const bool ok = pg ? PostgreSQLLoadMetadataObjects(context, container, nullptr, nullptr)
                           : SQLiteLoadMetadataObjects(context, container, nullptr, nullptr);
        const double objects = Seconds(start);
        double relations = 0;
        if (pg) {
            const auto r = Clock::now();
            PostgreSQLLoadMetadataRelations(context, container, nullptr, nullptr);
            relations = Seconds(r);
        }
        std::printf("%s run %d: %s %d objects in %.3f s = %.0f objects/s", label, run + 1, ok ? "" : "FAILED",
                    container.GetCount(), objects, container.GetCount() / objects);
        if (pg)
            std::printf("; %d relations in %.3f s = %.0f relations/s", CountRelations(container), relations,
                        CountRelations(container) / relations);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int tables = 10000;
    std::string pg;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--tables") && i + 1 < argc) tables = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--pg") && i + 1 < argc) pg = argv[++i];
    }
    const std::string file = (std::filesystem::temp_directory_path() / "catalog_sql_bench.db").string();
    std::filesystem::remove(file);
    {
        TOdbcConnection db;
        db.SetOdbcConnectionString(testsupport::SQLiteConnectionString(file));
        db.Open();
        const auto start = Clock::now();
        Generate(db, tables, false);
        std::printf("SQLite catalog of %d tables made in %.1f s: %s\n", tables, Seconds(start), file.c_str());
        Load("SQLite", db, false);
    }
    if (!pg.empty()) {
        TOdbcConnection db;
        db.SetOdbcConnectionString(pg);
        db.Open();
        const auto start = Clock::now();
        Generate(db, tables, true);
        std::printf("PostgreSQL catalog of %d tables made in %.1f s\n", tables, Seconds(start));
        Load("PostgreSQL", db, true);
    }
    return 0;
}
