#pragma once
// Catalog queries per server family: recognising the server behind the
// metadata provider, reading its version, current database and schemas,
// listing databases and schemas, and loading tables, views, procedures,
// synonyms and foreign-key relations into a metadata container. The SQL
// dialects call these from their catalog overrides; every routine works only
// through SQL that the context's metadata provider runs and through the
// fetchers of vtQBFetchers.h, and keeps no state.
//
// Conventions shared by every group:
//   - server checks answer 2 (this product), 1 (a server answered, another
//     product or the check cannot tell), 0 (the check failed) or 3 (the
//     metadata provider cannot run SQL);
//   - without a metadata provider that can run SQL every other routine runs
//     nothing and answers false, nil, or its documented default;
//   - objects and relations routines answer whether they handled the load;
//     false sends the dialect to its base behaviour;
//   - a database name put in as an identifier is written by the context's
//     server builder (quoted where needed, closing quotes doubled); put in as
//     a value it is a string literal with its quotes doubled. A name never
//     changes what the SQL does.
//   - foreign keys are stored on the referenced (key) table with the
//     referencing table as child, for every family.
// Threads: on the thread that owns the context, as the query model (vtMetadata.h).
#include <memory>
#include <string>

class TvtBaseSQLContext;
class TvtBaseMetadataProvider;
class TvtMetadataContainer;
class TvtMetadataFilter;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;
class TDataSet;
class TField;

// Server-check answers.
constexpr int kvtServerCheckFailed = 0;
constexpr int kvtServerOtherProduct = 1;
constexpr int kvtServerThisProduct = 2;
constexpr int kvtServerNoSQL = 3;

// The first column of a text type (fixed or variable, 8-bit or wide, memo).
TField* FindFirstTextField(TDataSet& dataset);

// ---- SQL-92 (any server with an INFORMATION_SCHEMA)
std::unique_ptr<TSQLQualifiedName> SQL92GetDefaultDatabaseName(TvtBaseSQLContext& context);
bool SQL92LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool SQL92LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- Microsoft SQL Server (called by the SQL Server dialect's catalog)
int MSSQLIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
// 7, 8, 9 or 10 (10 also for every later version); 9 when the version
// cannot be read.
int MSSQLGetVersionMajor(TvtBaseMetadataProvider* provider);
std::unique_ptr<TSQLQualifiedName> MSSQLGetDefaultDatabaseName(TvtBaseSQLContext& context);
bool MSSQLGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
// master.sys.databases, then master.dbo.sysdatabases, then sp_databases, by version.
bool MSSQLGetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list);
bool MSSQLGetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list,
                         const TSQLQualifiedName* database);
// Tables and views through sp_tables (else INFORMATION_SCHEMA.TABLES), then
// table-valued functions and synonyms by version.
bool MSSQLLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool MSSQLLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- MySQL and MariaDB
int MySQLIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
// Major*10000 + minor*1000 (one digit) or *100 + patch*10 (one digit) or
// patch: "5.1.7" 51070, "5.0.10" 50010, "4.1.22-community" 41022. Throws
// "<text> is invalid version value" for a text without digits.
int ParseMySQLVersion(const std::string& text);
// 0 without SQL; 30000 when the answer cannot be parsed.
int MySQLGetServerVersion(TvtBaseMetadataProvider* provider);
std::unique_ptr<TSQLQualifiedName> MySQLGetDefaultDatabaseName(TvtBaseSQLContext& context);
bool MySQLGetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list);
bool MySQLLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool MySQLLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- Oracle
int OracleIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
bool OracleGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
bool OracleGetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list,
                          const TSQLQualifiedName* database);
// A database argument of one plain identifier (or a bare link) is a database link.
bool OracleLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool OracleLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- Microsoft Access
int AccessIsSupportConnectedServer(TvtBaseMetadataProvider* provider);

// ---- PostgreSQL
int PostgreSQLIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
std::unique_ptr<TSQLQualifiedName> PostgreSQLGetDefaultDatabaseName(TvtBaseSQLContext& context);
bool PostgreSQLGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
bool PostgreSQLGetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list,
                              const TSQLQualifiedName* database);
bool PostgreSQLLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                   const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool PostgreSQLLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                     const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- InterBase and Firebird (the same queries; Firebird's check answers 1)
int InterbaseIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
bool InterbaseLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                  const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool InterbaseLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                    const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
int FirebirdIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
// The engine's version as major * 10 + minor ("3.0.11" 30, "2.5.9" 25) from
// rdb$get_context, which Firebird answers from 2.1; 0 without SQL, or when
// the server does not answer it.
int FirebirdGetServerVersion(TvtBaseMetadataProvider* provider);
bool FirebirdLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool FirebirdLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                   const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- IBM DB2
int DB2IsSupportConnectedServer(TvtBaseMetadataProvider* provider);
std::unique_ptr<TSQLQualifiedName> DB2GetDefaultDatabaseName(TvtBaseSQLContext& context);
// Errors of the query propagate.
bool DB2GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
bool DB2GetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list, const TSQLQualifiedName* database);
bool DB2LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                            const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool DB2LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- Sybase: SQL Anywhere and Adaptive Server Enterprise
int SybaseIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
std::unique_ptr<TSQLQualifiedName> SybaseGetDefaultDatabaseName(TvtBaseSQLContext& context);
bool SybaseGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
bool SybaseGetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list);
bool SybaseLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool SybaseLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- Informix (the check answers 1 on a working connection)
int InformixIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
bool InformixLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database);
bool InformixLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                   const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// ---- SQLite
int SQLiteIsSupportConnectedServer(TvtBaseMetadataProvider* provider);
// Reads <database>.sqlite_master ("main" when none is given).
bool SQLiteLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TvtMetadataFilter* filter, const TSQLQualifiedName* database);

// The SQL of the relation queries that the mends changed, for the tests and
// for dialects that show them. `prefix` is the database prefix ("" or "db.").
std::string SQL92RelationsSQL(const std::string& prefix);
std::string MSSQLRelationsSQL(const std::string& prefix);
std::string MySQLRelationsSQL(const std::string& patternLiteral);
std::string PostgreSQLRelationsSQL();
std::string InformixRelationsSQL();
std::string InterbaseRelationsSQL();
// A MySQL string literal of the text as a LIKE pattern that matches only the
// text itself (quotes doubled, backslashes, "%" and "_" escaped).
std::string MySQLLikeLiteral(const std::string& text);
