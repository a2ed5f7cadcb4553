/*
 * Reads a database server's own catalog through SQL and fills the query builder's metadata from
 * it, with one group of functions per server product. A load asks whether SQL can run and the
 * catalog tables can be read, builds a query text, gives a fetcher that text and the names of its
 * result columns, calls Prepare, and then fetches into the caller's container or list. The helpers
 * at the top carry this path, and the product functions differ mainly in query text, column names
 * and type codes. Nothing is remembered between calls, so the server version and the current
 * database are asked again whenever they matter. Many failures come back as false, nullptr or a
 * fallback value, but some functions let exceptions through. Oracle relations are attached to
 * objects already in the container, so objects have to be loaded first.
 */
#include "querybuilder/core/vtQBCatalogSQL.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// A null provider counts as one that cannot run SQL. The callers below rely on this and
// dereference the provider without another test once this has returned true.
bool CanRunSQL(TvtBaseMetadataProvider* p) { return p && p->CanExecSQL(); }
bool CanRunSQL(TvtBaseSQLContext& c) { return CanRunSQL(c.GetMetadataProvider()); }

// Without a syntax provider, catalog names count as case sensitive, the stricter of the two
// readings.
bool CaseSensitive(TvtBaseSQLContext& c) {
    TvtBaseSyntaxProvider* p = c.GetSyntaxProvider();
    return !p || p->CatalogNamesCaseSensitive();
}

// A check whose query either runs (answer) or fails (0).
int CheckRuns(TvtBaseMetadataProvider* p, const std::string& sql, int answer) {
    // A provider that cannot run SQL gets its own answer, so a caller can tell "could not ask"
    // from "asked and failed".
    if (!CanRunSQL(p)) return kvtServerNoSQL;
    try {
        // The returned data set is dropped at once. What counts is that opening the query did not
        // throw; an empty result is as good as a full one.
        p->OpenQuery(sql);
        return answer;
    } catch (const std::exception&) {
        return kvtServerCheckFailed;
    }
}

// The first column of the first record; nothing for an empty result, a
// result without columns or a null value. Errors propagate.
std::optional<std::string> FirstText(TvtBaseMetadataProvider& p, const std::string& sql) {
    // The data set lives only inside this function, so the text is returned by value.
    std::unique_ptr<TDataSet> ds = p.OpenQuery(sql);
    // The order of the tests matters: the first field is touched only after the data set is known
    // to exist, to be active, and to have a record and a column.
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->FieldCount() == 0 || ds->Fields(0).IsNull()) return std::nullopt;
    return ds->Fields(0).AsString();
}

// The whole text is added with one call as one part. It is not split here, so a database name that
// itself holds a dot is not cut into two parts by this function.
std::unique_ptr<TSQLQualifiedName> OnePartName(TvtBaseSQLContext& c, const std::string& text, bool caseSensitive) {
    auto name = TastNodeBase::New<TSQLQualifiedName>(&c);
    name->AddIdentifierPart(text, caseSensitive);
    return name;
}

// The first column as a one-part name; nil on anything else, also on errors.
std::unique_ptr<TSQLQualifiedName> FirstAsName(TvtBaseSQLContext& c, const std::string& sql, bool caseSensitive) {
    // This test comes first because the provider pointer is dereferenced two lines further down.
    if (!CanRunSQL(c)) return nullptr;
    try {
        std::optional<std::string> text = FirstText(*c.GetMetadataProvider(), sql);
        // A null value ends here as well. MySQL, for example, answers "select DATABASE()" with
        // null while no database is selected, and the caller then gets nullptr instead of an empty
        // name.
        if (!text) return nullptr;
        return OnePartName(c, *text, caseSensitive);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The name written as an identifier by the server builder, or plainly.
std::string ServerText(TvtBaseSQLContext&, const TSQLQualifiedName& d) { return d.GetExpandedText(); }
// Has the same signature as ServerText, so that either one can be handed to DatabasePrefix as its
// NameWriter.
std::string PlainText(TvtBaseSQLContext&, const TSQLQualifiedName& d) { return d.GetText(); }
// Writes the name without identifier quotes. Callers put the result inside a string literal, where
// quotes around the identifier would become part of the compared value.
std::string UnquotedText(TvtBaseSQLContext& c, const TSQLQualifiedName& d) {
    return BuildNodeSQL(d, c.SQLBuilderServerNoQuotes());
}

using DefaultDatabaseFn = std::unique_ptr<TSQLQualifiedName> (*)(TvtBaseSQLContext&);
using NameWriter = std::string (*)(TvtBaseSQLContext&, const TSQLQualifiedName&);

// "" when no other database is named, else the database and a dot.
std::string DatabasePrefix(TvtBaseSQLContext& c, const TSQLQualifiedName* d, DefaultDatabaseFn current,
                           NameWriter write) {
    // An empty name is settled before the current database is looked up, which saves a query to
    // the server in the common case.
    if (IsQualifiedNameEmpty(d)) return std::string();
    std::unique_ptr<TSQLQualifiedName> cur = current(c);
    // An unknown current database gives the same empty result as a matching one, and the catalog
    // query then goes to the connection's own database. With Main as the current database, the
    // given name Main yields nothing, while Sales yields Sales in the writer's spelling followed
    // by a dot.
    if (!cur || c.SameNames(d, cur.get())) return std::string();
    return write(c, *d) + ".";
}

// Turns an exception from Prepare into false, for the object, relation, database and schema
// fetchers alike. The fetch that follows is outside this function, so its exceptions are not
// caught here.
template <class Fetcher>
bool Prepared(Fetcher& f) {
    try {
        f.Prepare();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Builds an object fetcher with the settings the listings have in common. An empty column name
// says that the query has no such column. Callers that pass no type column set DefaultObjectClass
// afterwards, because the rows themselves do not tell their class.
std::unique_ptr<TvtMetadataObjectFetcherFromQuery> NewObjects(TvtBaseSQLContext& c, const TvtMetadataFilter* filter,
                                                              std::string sql, std::string schemaColumn,
                                                              std::string nameColumn, std::string typeColumn) {
    auto f = std::make_unique<TvtMetadataObjectFetcherFromQuery>(&c);
    // The filter is kept as a plain pointer, so it has to outlive the fetcher.
    f->Filter = filter;
    f->SQL = std::move(sql);
    f->SchemaFieldName = std::move(schemaColumn);
    f->NameFieldName = std::move(nameColumn);
    f->TypeFieldName = std::move(typeColumn);
    return f;
}

// Prepares and fetches; false when Prepare failed.
bool FetchObjectsWith(TvtMetadataObjectFetcherFromQuery& f, TvtMetadataContainer& container,
                      const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    // When this returns false, FetchObjects has not been called with the container, so a caller
    // may go on with another query.
    if (!Prepared(f)) return false;
    f.FetchObjects(container, filter, database);
    return true;
}

// Names the result columns of a relation query: the key side is the referenced table, the child
// side the referencing one. The tables below fill it by position and every member is a string, so
// a changed member order would still compile and silently mix up the columns.
struct RelationColumns {
    std::string keyDatabase, keySchema, keyName, keyField;
    std::string childDatabase, childSchema, childName, childField;
    // An empty name stands for a column the query does not have. The separator is set when one row
    // carries all columns of a key as a joined list, as the PostgreSQL query does; the other
    // queries give one row per pair of columns.
    std::string ordinal, relationId, separator;
};

// Moves the column names into a relation fetcher and runs it. Trimming is switched on for servers
// whose catalog pads its names with blanks, since a padded name would not match an object name.
bool FetchRelationsWith(TvtBaseSQLContext& c, const std::string& sql, const RelationColumns& cols, bool trim,
                        TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                        const TSQLQualifiedName* database) {
    TvtMetadataRelationsFetcherFromQuery f(&c);
    f.SQL = sql;
    f.KeyDatabaseFieldName = cols.keyDatabase;
    f.KeySchemaFieldName = cols.keySchema;
    f.KeyNameFieldName = cols.keyName;
    f.KeyFieldFieldName = cols.keyField;
    f.ChildDatabaseFieldName = cols.childDatabase;
    f.ChildSchemaFieldName = cols.childSchema;
    f.ChildNameFieldName = cols.childName;
    f.ChildFieldFieldName = cols.childField;
    f.OrdinalFieldName = cols.ordinal;
    f.RelationIdFieldName = cols.relationId;
    f.FieldListSeparator = cols.separator;
    f.TrimValues = trim;
    if (!Prepared(f)) return false;
    f.FetchRelations(container, filter, database);
    return true;
}

bool FetchDatabasesWith(TvtBaseSQLContext& c, const std::string& sql, const std::string& column,
                        TSQLQualifiedNamesList& list) {
    TvtMetadataDatabasesFetcherFromQuery f(&c);
    f.SQL = sql;
    f.NameFieldName = column;
    // The list is not touched before Prepare has succeeded. MSSQLGetDatabasesList depends on this
    // when it tries one query after another with the same list.
    if (!Prepared(f)) return false;
    f.FetchDatabases(list);
    return true;
}

// The counterpart of FetchDatabasesWith for schemas; it differs in filling a list of single
// identifiers instead of qualified names.
bool FetchSchemasWith(TvtBaseSQLContext& c, const std::string& sql, const std::string& column,
                      TSQLIdentifiersCollection& list) {
    TvtMetadataSchemasFetcherFromQuery f(&c);
    f.SQL = sql;
    f.NameFieldName = column;
    if (!Prepared(f)) return false;
    f.FetchSchemas(list);
    return true;
}

// "%0:s" of a format string replaced by the argument everywhere.
std::string FormatArg0(const std::string& format, const std::string& arg) {
    // Other percent signs in the text stay as they are. With the argument "Sales." the text
    // "%0:sINFORMATION_SCHEMA.TABLES" becomes "Sales.INFORMATION_SCHEMA.TABLES", so the argument
    // has to bring its own dot; an empty argument leaves the plain view name.
    return ReplaceWideText(format, "%0:s", arg, rfReplaceAll);
}

// The comparison is byte by byte and therefore case sensitive.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Returns the first column of a string or memo type, or nullptr when there is none. The pointer
// refers to a field of the given data set and must not be used after that data set is gone.
TField* FindFirstTextField(TDataSet& dataset) {
    for (int i = 0; i < dataset.FieldCount(); ++i) {
        TField& f = dataset.Fields(i);
        if (IsStringFieldType(f.DataType()) || f.IsMemo()) return &f;
    }
    return nullptr;
}

// ======================================================================
// SQL-92

std::string SQL92RelationsSQL(const std::string& prefix) {
    // Ordered by the constraint before the ordinal, and the constraint given
    // as the relation number, so two keys between the same two tables never
    // mix their column pairs.
    return FormatArg0(
        "select  cast(pf.TABLE_CATALOG as varchar(255)) as PK_TABLE_DATABASE, cast(pf.TABLE_SCHEMA as varchar(255)) "
        "as PK_SCHEMA_NAME, cast(pf.TABLE_NAME as varchar(255)) as PK_TABLE_NAME, cast(pf.COLUMN_NAME as "
        "varchar(255)) as PK_FIELD_NAME, cast(ff.TABLE_CATALOG as varchar(255)) as FK_TABLE_DATABASE, "
        "cast(ff.TABLE_SCHEMA as varchar(255)) as FK_SCHEMA_NAME, cast(ff.TABLE_NAME as varchar(255)) as "
        "FK_TABLE_NAME, cast(ff.COLUMN_NAME as varchar(255)) as FK_FIELD_NAME, pf.ORDINAL_POSITION as ORDINAL, "
        "cast(ff.CONSTRAINT_NAME as varchar(255)) as RELATION_NAME from "
        "%0:sINFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc, %0:sINFORMATION_SCHEMA.KEY_COLUMN_USAGE ff, "
        "%0:sINFORMATION_SCHEMA.KEY_COLUMN_USAGE pf where (rc.CONSTRAINT_NAME=ff.CONSTRAINT_NAME)and "
        "(rc.CONSTRAINT_SCHEMA=ff.CONSTRAINT_SCHEMA)and (rc.CONSTRAINT_CATALOG=ff.CONSTRAINT_CATALOG)and "
        "(rc.UNIQUE_CONSTRAINT_NAME=pf.CONSTRAINT_NAME)and (rc.UNIQUE_CONSTRAINT_SCHEMA=pf.CONSTRAINT_SCHEMA)and "
        "(rc.UNIQUE_CONSTRAINT_CATALOG=pf.CONSTRAINT_CATALOG)and (ff.ORDINAL_POSITION=pf.ORDINAL_POSITION) order by "
        "pf.TABLE_SCHEMA, pf.TABLE_NAME, ff.TABLE_SCHEMA, ff.TABLE_NAME, ff.CONSTRAINT_NAME, pf.ORDINAL_POSITION",
        prefix);
}

// Takes the catalog name from the rows of information_schema.tables, so a database that shows no
// tables to the user has no known name and gives nullptr. The name is marked as not case
// sensitive.
std::unique_ptr<TSQLQualifiedName> SQL92GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    return FirstAsName(context,
                       "select distinct cast(table_catalog as varchar(255)) as CATALOG_NAME from "
                       "information_schema.tables",
                       false);
}

bool SQL92LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !context.CanSelectFrom("information_schema.tables")) return false;
    const std::string prefix = DatabasePrefix(context, database, SQL92GetDefaultDatabaseName, ServerText);
    // A prefix that is not empty proves that the database pointer is set and names something,
    // which is what makes the dereference valid. The name goes in unquoted because it is compared
    // with the text stored in TABLE_CATALOG.
    const std::string where =
        prefix.empty() ? std::string() : " where TABLE_CATALOG=" + WideQuotedStr(UnquotedText(context, *database));
    auto tables = NewObjects(context, filter,
                             "select cast(table_schema as varchar(255)) as TABLE_SCHEMA, cast(table_name as "
                             "varchar(255)) as TABLE_NAME, cast(table_type as varchar(255)) as TABLE_TYPE from " +
                                 prefix + "information_schema.tables" + where,
                             "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE");
    // Both spellings occur for ordinary tables. Views are not classified here; they are read by a
    // second query from their own catalog view.
    tables->TableTypeValues = TvtVariant::Array({"TABLE", "BASE TABLE"});
    tables->SystemTableTypeValues = "SYSTEM TABLE";
    // The table listing decides the result. The views below are an extra: if they cannot be read,
    // the tables already fetched stay in the container and the function still returns true.
    if (!FetchObjectsWith(*tables, container, filter, database)) return false;
    if (context.CanSelectFrom("information_schema.views")) {
        auto views = NewObjects(context, filter,
                                "select cast(table_schema as varchar(255)) as TABLE_SCHEMA, cast(table_name as "
                                "varchar(255)) as TABLE_NAME from " +
                                    prefix + "information_schema.views" + where,
                                "TABLE_SCHEMA", "TABLE_NAME", "");
        // The query for views returns no type column, so each row gets its class from here.
        views->DefaultObjectClass = mokView;
        FetchObjectsWith(*views, container, filter, database);
    }
    return true;
}

namespace {

// Fits the column aliases of both SQL92RelationsSQL and MSSQLRelationsSQL. An alias renamed in one
// of the queries has to be renamed in the other and here as well.
const RelationColumns kSQL92Relations{"PK_TABLE_DATABASE", "PK_SCHEMA_NAME", "PK_TABLE_NAME", "PK_FIELD_NAME",
                                      "FK_TABLE_DATABASE", "FK_SCHEMA_NAME", "FK_TABLE_NAME", "FK_FIELD_NAME",
                                      "ORDINAL",           "RELATION_NAME",  ""};

}  // namespace

bool SQL92LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    // The relation query joins both of these views, so it is not tried unless each of them can be
    // read.
    if (!CanRunSQL(context) || !context.CanSelectFrom("information_schema.referential_constraints") ||
        !context.CanSelectFrom("information_schema.key_column_usage"))
        return false;
    const std::string prefix = DatabasePrefix(context, database, SQL92GetDefaultDatabaseName, ServerText);
    return FetchRelationsWith(context, SQL92RelationsSQL(prefix), kSQL92Relations, false, container, filter, database);
}

// ======================================================================
// Microsoft SQL Server

int MSSQLIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // Tells the product by the first attribute of sp_server_info. A server without that procedure
    // throws, which gives kvtServerCheckFailed rather than kvtServerOtherProduct.
    if (!CanRunSQL(provider)) return kvtServerNoSQL;
    try {
        std::unique_ptr<TDataSet> ds = provider->OpenQuery("exec sp_server_info 1");
        // The field belongs to the data set, so the data set has to stay alive until the text has
        // been read.
        TField* f = ds ? ds->FindField("attribute_value") : nullptr;
        if (!f) return kvtServerCheckFailed;
        // A result with the right column but no record gives an empty text, which fails the
        // comparison and is reported as another product.
        const std::string text = ds->IsEmpty() ? std::string() : f->AsString();
        // The whole text has to match apart from case; a longer text that merely contains the
        // product name does not count.
        return Utf8UpperCase(text) == Utf8UpperCase("Microsoft SQL Server") ? kvtServerThisProduct
                                                                             : kvtServerOtherProduct;
    } catch (const std::exception&) {
        return kvtServerCheckFailed;
    }
}

// The result is always between 7 and 10, which is the range the callers choose their queries by.
// If the server cannot be asked or the query fails, 9 is assumed, which selects the queries on the
// sys catalog views.
int MSSQLGetVersionMajor(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return 9;
    int v = 0;
    try {
        // The major version sits in the top byte of the number. Dividing by 0x1000000 moves it
        // down and the mask keeps that one byte: 0x0A000640 gives 0x0A, which is 10.
        std::unique_ptr<TDataSet> ds =
            provider->OpenQuery("SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]");
        if (ds && !ds->IsEmpty() && ds->FieldCount() > 0 && !ds->Fields(0).IsNull()) v = ds->Fields(0).AsInteger();
    } catch (const std::exception&) {
        return 9;
    }
    // Versions outside the range are moved to its nearer end: 15 becomes 10, and the 0 left by an
    // empty or null result becomes 7.
    if (v >= 7 && v <= 10) return v;
    return v > 10 ? 10 : 7;
}

// Returns nullptr for every failure, which DatabasePrefix takes as "current database unknown".
std::unique_ptr<TSQLQualifiedName> MSSQLGetDefaultDatabaseName(TvtBaseSQLContext& context) {
    if (!CanRunSQL(context) || !context.CanSelectFrom("INFORMATION_SCHEMA.TABLES")) return nullptr;
    try {
        std::unique_ptr<TDataSet> ds = context.GetMetadataProvider()->OpenQuery(
            "select distinct cast(TABLE_CATALOG as varchar(255)) as CATALOG_NAME from INFORMATION_SCHEMA.TABLES");
        if (!ds || ds->IsEmpty()) return nullptr;
        TField* f = nullptr;
        // A single column is taken by position, whatever heading the provider gives it; with more
        // columns it is looked up by name. If the single value is null, the lookup by name finds
        // the same null and the next test returns nullptr.
        if (ds->FieldCount() == 1 && !ds->Fields(0).IsNull())
            f = &ds->Fields(0);
        else
            f = ds->FindField("CATALOG_NAME");
        if (!f || f->IsNull()) return nullptr;
        // Unlike the SQL-92 version, the name follows the case rule of the syntax provider.
        return OnePartName(context, f->AsString(), CaseSensitive(context));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Puts the user's own name first and dbo after it, the order in which SQL Server looks up a name
// written without a schema.
bool MSSQLGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!CanRunSQL(context)) return false;
    try {
        std::unique_ptr<TDataSet> ds =
            context.GetMetadataProvider()->OpenQuery("select cast(USER_NAME() as varchar(255)) as user_name");
        if (ds && !ds->IsEmpty()) {
            TField* f = FindFirstTextField(*ds);
            if (f && !f->IsNull()) list.AddIdentifierText(f->AsString());
        }
        // Runs even when the query returned no row, so dbo is in the list after every success. The
        // test keeps a user who is dbo from being listed twice.
        if (!list.ContainsText("dbo")) list.AddIdentifierText("dbo");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MSSQLGetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) {
    if (!CanRunSQL(context)) return false;
    // The version decides which queries are worth trying; the loop below still falls back to the
    // next one if a query fails.
    const int v = MSSQLGetVersionMajor(context.GetMetadataProvider());
    // The queries go from the newest catalog to the oldest, and all of them return a column called
    // DATABASE_NAME, so a single fetch call serves each one. Version 9 and later start with
    // sys.databases, 7 and 8 with sysdatabases, and the procedure comes last.
    static const char* const q1 = "SELECT dtb.name AS DATABASE_NAME FROM master.sys.databases AS dtb ORDER BY "
                                  "DATABASE_NAME ASC";
    static const char* const q2 = "SELECT dtb.name AS DATABASE_NAME FROM master.dbo.sysdatabases AS dtb ORDER BY "
                                  "DATABASE_NAME ASC";
    static const char* const q3 = "EXEC sp_databases";
    std::vector<const char*> order;
    if (v >= 9)
        order = {q1, q2, q3};
    else if (v >= 7)
        order = {q2, q3};
    else
        order = {q3};
    // The first query that can be prepared ends the search. An exception from the fetch itself is
    // not caught here.
    for (const char* q : order)
        if (FetchDatabasesWith(context, q, "DATABASE_NAME", list)) return true;
    return false;
}

bool MSSQLGetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list,
                         const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    const std::string prefix = IsQualifiedNameEmpty(database) ? std::string() : database->GetExpandedText() + ".";
    const int v = MSSQLGetVersionMajor(context.GetMetadataProvider());
    // Before version 9 the users that are neither roles nor application roles stand in for
    // schemas; from 9 on there is a catalog view for them. Both queries name their column NAME, so
    // the fetch does not depend on the version.
    const std::string sql = v < 9 ? "select NAME from " + prefix + "SYSUSERS where ISSQLROLE=0 and ISAPPROLE=0 "
                                                                   "order by NAME"
                                  : "select NAME from " + prefix + "SYS.SCHEMAS order by NAME";
    return FetchSchemasWith(context, sql, "NAME", list);
}

bool MSSQLLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    // Lists tables and views through sp_tables, then adds functions and synonyms as far as the
    // version has them. If the procedure gives nothing usable, INFORMATION_SCHEMA.TABLES is read
    // instead, and then neither functions nor synonyms are loaded.
    if (!CanRunSQL(context)) return false;
    const std::string p = DatabasePrefix(context, database, MSSQLGetDefaultDatabaseName, ServerText);
    const std::vector<std::string> systemSchemas{"[sys]", "[INFORMATION_SCHEMA]"};
    bool listed = false;
    // The procedure is first called with exec and then by its bare name. A new fetcher is made for
    // each attempt, so nothing of a failed one is carried over.
    for (const std::string& sql : {"exec " + p + "dbo.sp_tables", p + "dbo.sp_tables"}) {
        auto f = NewObjects(context, filter, sql, "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE");
        f->TableTypeValues = "TABLE";
        f->SystemTableTypeValues = "SYSTEM TABLE";
        f->ViewTypeValues = "VIEW";
        f->SystemViewTypeValues = "SYSTEM VIEW";
        f->SetSystemSchemas(systemSchemas);
        // A call may succeed and still bring no listing, so the result also has to have a
        // TABLE_NAME column. Up to this point the container has not been touched, and the next
        // form can start afresh.
        if (!Prepared(*f) || !f->Dataset || !f->Dataset->FindField("TABLE_NAME")) continue;
        f->FetchObjects(container, filter, database);
        listed = true;
        break;
    }
    // From here on the tables and views are loaded and the result is settled as true. The
    // functions and synonyms are additions, and the return values of their fetches are ignored.
    if (listed) {
        const int v = MSSQLGetVersionMajor(context.GetMetadataProvider());
        const std::string p2 = p;
        std::string functions;
        if (v >= 9 && context.CanSelectFrom(p2 + "sys.all_objects")) {
            // The second condition narrows the type list of the first: the scalar kinds FN and FS
            // drop out and IF, TF and FT stay. These are the functions that return a table and can
            // therefore stand in a FROM clause.
            functions = "SELECT SCHEMA_NAME(udf.schema_id) AS PROCEDURE_SCHEMA, udf.name AS PROCEDURE_NAME, CASE "
                        "udf.is_ms_shipped WHEN 0 THEN N'PROCEDURE' WHEN 1 THEN N'SYSTEM PROCEDURE' END AS "
                        "PROCEDURE_TYPE FROM " +
                        p2 + "sys.all_objects AS udf" + " WHERE (udf.type in ('TF', 'FN', 'IF', 'FS', 'FT'))and" +
                        "  (('IF' = udf.type)or('TF' = udf.type)or('FT' = udf.type))" +
                        " ORDER BY PROCEDURE_SCHEMA,PROCEDURE_NAME";
        } else if (v == 8 && context.CanSelectFrom(p2 + "dbo.sysobjects") &&
                   context.CanSelectFrom(p2 + "dbo.sysusers")) {
            // The inner case numbers the kinds as 1 scalar, 2 table and 3 inline, and only 2 and 3
            // pass, so scalar functions are left out here too. The last condition drops objects
            // shipped with the server, and the name test drops names that begin with a number
            // sign.
            functions =
                "SELECT sudf.name AS PROCEDURE_SCHEMA, udf.name AS PROCEDURE_NAME, CASE WHEN "
                "(OBJECTPROPERTY(udf.id, N'IsMSShipped')=1)or(1=OBJECTPROPERTY(udf.id, N'IsSystemTable')) THEN "
                "N'SYSTEM PROCEDURE' ELSE N'PROCEDURE' END as PROCEDURE_TYPE FROM " +
                p2 + "dbo.sysobjects AS udf INNER JOIN " + p2 + "dbo.sysusers AS sudf ON sudf.uid = udf.uid" +
                " WHERE (udf.xtype in ( 'TF', 'FN', 'IF') and udf.name not like N'#%%')and" +
                "(((case when 1 = OBJECTPROPERTY(udf.id, N'IsScalarFunction') then 1 when 1 = "
                "OBJECTPROPERTY(udf.id, N'IsInlineFunction') then 3 when 1 = OBJECTPROPERTY(udf.id, "
                "N'IsTableFunction') then 2 else 0 end) in (3,2))and" +
                " CAST(CASE WHEN (OBJECTPROPERTY(udf.id, N'IsMSShipped')=1) THEN 1 WHEN 1 = OBJECTPROPERTY(udf.id, "
                "N'IsSystemTable') THEN 1 ELSE 0 END AS bit)=0)" +
                " ORDER BY PROCEDURE_SCHEMA,PROCEDURE_NAME";
        }
        // Stays empty for version 7, and for later versions whose catalog tables cannot be read;
        // no function query is sent then.
        if (!functions.empty()) {
            auto f = NewObjects(context, filter, functions, "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE");
            // Functions that return a table are loaded as procedures. The two values here must
            // match the labels that the CASE expressions in the queries produce.
            f->ProcedureTypeValues = "PROCEDURE";
            f->SystemProcedureTypeValues = "SYSTEM PROCEDURE";
            f->SetSystemSchemas(systemSchemas);
            FetchObjectsWith(*f, container, filter, database);
        }
        if (v >= 9 && context.CanSelectFrom(p2 + "sys.all_objects")) {
            auto f = NewObjects(context, filter,
                                "SELECT SCHEMA_NAME(syn.schema_id) AS SYNONYM_SCHEMA, syn.name AS SYNONYM_NAME, CASE "
                                "syn.is_ms_shipped WHEN 0 THEN N'SYNONYM' WHEN 1 THEN N'SYSTEM SYNONYM' END AS "
                                "SYNONYM_TYPE,  syn.base_object_name as REFERENCED_OBJECT_NAME FROM " +
                                    p2 + "sys.synonyms AS syn" + " ORDER BY SYNONYM_SCHEMA,SYNONYM_NAME",
                                "SYNONYM_SCHEMA", "SYNONYM_NAME", "SYNONYM_TYPE");
            f->SynonymTypeValues = "SYNONYM";
            f->SystemSynonymTypeValues = "SYSTEM SYNONYM";
            // SQL Server gives the synonym's target as one complete name in one column. The Oracle
            // and DB2 listings set separate fields for the target's schema and name instead.
            f->SynonymTargetFieldName = "REFERENCED_OBJECT_NAME";
            f->SetSystemSchemas(systemSchemas);
            FetchObjectsWith(*f, container, filter, database);
        }
        return true;
    }
    // Reached only when neither form of the sp_tables call gave a listing, so no object can be
    // loaded twice.
    if (!context.CanSelectFrom(p + "INFORMATION_SCHEMA.TABLES")) return false;
    auto f = NewObjects(context, filter,
                        "select cast(TABLE_SCHEMA as varchar(255)) as TABLE_SCHEMA,cast(TABLE_NAME as varchar(255)) as "
                        "TABLE_NAME,cast(TABLE_TYPE as varchar(255)) as TABLE_TYPE from " +
                            p + "INFORMATION_SCHEMA.TABLES",
                        "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE");
    f->TableTypeValues = "BASE TABLE";
    f->SystemTableTypeValues = "SYSTEM TABLE";
    f->ViewTypeValues = "VIEW";
    f->SystemViewTypeValues = "SYSTEM VIEW";
    f->SetSystemSchemas(systemSchemas);
    return FetchObjectsWith(*f, container, filter, database);
}

std::string MSSQLRelationsSQL(const std::string& prefix) {
    // The column ff is on the side of the foreign key and pf on that of the key it refers to;
    // equal ordinal positions pair them, so the second column of one goes with the second of the
    // other. The prefix goes in three times, which keeps all three views in the same database.
    return FormatArg0(
        "select  cast(pf.TABLE_CATALOG as varchar(255)) as PK_TABLE_DATABASE, cast(pf.TABLE_SCHEMA as varchar(255)) "
        "as PK_SCHEMA_NAME, cast(pf.TABLE_NAME  as varchar(255)) as PK_TABLE_NAME, cast(pf.COLUMN_NAME  as "
        "varchar(255)) as PK_FIELD_NAME, cast(ff.TABLE_CATALOG  as varchar(255)) as FK_TABLE_DATABASE, "
        "cast(ff.TABLE_SCHEMA as varchar(255)) as FK_SCHEMA_NAME, cast(ff.TABLE_NAME as varchar(255)) as "
        "FK_TABLE_NAME, cast(ff.COLUMN_NAME as varchar(255)) as FK_FIELD_NAME, pf.ORDINAL_POSITION as ORDINAL, "
        "cast(ff.CONSTRAINT_NAME as varchar(255)) as RELATION_NAME from "
        "%0:sINFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc, %0:sINFORMATION_SCHEMA.KEY_COLUMN_USAGE ff, "
        "%0:sINFORMATION_SCHEMA.KEY_COLUMN_USAGE pf where (rc.CONSTRAINT_NAME=ff.CONSTRAINT_NAME)and "
        "(rc.CONSTRAINT_SCHEMA=ff.CONSTRAINT_SCHEMA)and (rc.CONSTRAINT_CATALOG=ff.CONSTRAINT_CATALOG)and "
        "(rc.UNIQUE_CONSTRAINT_NAME=pf.CONSTRAINT_NAME)and (rc.UNIQUE_CONSTRAINT_SCHEMA=pf.CONSTRAINT_SCHEMA)and "
        "(rc.UNIQUE_CONSTRAINT_CATALOG=pf.CONSTRAINT_CATALOG)and (ff.ORDINAL_POSITION=pf.ORDINAL_POSITION) order by "
        "pf.TABLE_SCHEMA, pf.TABLE_NAME, ff.TABLE_SCHEMA, ff.TABLE_NAME, ff.CONSTRAINT_NAME, pf.ORDINAL_POSITION",
        prefix);
}

bool MSSQLLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    // The prefix is worked out before the access checks because the checks must look at the views
    // of the named database, not at those of the current one.
    const std::string p = DatabasePrefix(context, database, MSSQLGetDefaultDatabaseName, ServerText);
    if (!context.CanSelectFrom(p + "INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS") ||
        !context.CanSelectFrom(p + "INFORMATION_SCHEMA.KEY_COLUMN_USAGE"))
        return false;
    return FetchRelationsWith(context, MSSQLRelationsSQL(p), kSQL92Relations, false, container, filter, database);
}

// ======================================================================
// MySQL

int MySQLIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // The query calls three functions at once, so a server on which any one of them is unknown
    // fails the check.
    return CheckRuns(provider, "select DATABASE(), VERSION(), SCHEMA()", kvtServerThisProduct);
}

int ParseMySQLVersion(const std::string& text) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && !isDigit(text[i])) ++i;
    };
    // A run of digits: its value and its length (0 when none).
    auto run = [&](int& digits) {
        long long v = 0;
        digits = 0;
        while (i < text.size() && isDigit(text[i])) {
            // The value stops growing once it has reached nine digits, so it is at most 999999999
            // and fits an int. The digits are still consumed and counted, which leaves the
            // position behind the whole run.
            if (v < 100000000) v = v * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        return static_cast<int>(v);
    };
    skip();
    int majorDigits = 0;
    const int major = run(majorDigits);
    // A text without a single digit is the one input that is refused. MySQLGetServerVersion
    // catches this exception and uses its default.
    if (majorDigits == 0) throw Exception(text + " is invalid version value");
    skip();
    int minorDigits = 0;
    const int minor = run(minorDigits);
    skip();
    int patchDigits = 0;
    const int patch = run(patchDigits);
    // The sum is formed in long long because a nine-digit major part times 10000 is far beyond the
    // range of an int.
    const long long v = static_cast<long long>(major) * 10000 + (minorDigits == 1 ? minor * 1000LL : minor * 100LL) +
                        (patchDigits == 1 ? patch * 10LL : patch);
    // The limit lies just below the largest 32-bit int, so the cast cannot overflow.
    return v > 2000000000 ? 2000000000 : static_cast<int>(v);
}

// Returns 0 when SQL cannot run and 30000 when the server answers without a version that can be
// read. Both are below the limit in MySQLLoadOne, which then uses "show tables". An exception from
// the query itself is not caught here and reaches the caller.
int MySQLGetServerVersion(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return 0;
    std::unique_ptr<TDataSet> ds = provider->OpenQuery("select version()");
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->FieldCount() == 0) return 30000;
    const std::string text = ds->Fields(0).AsString();
    if (text.empty()) return 30000;
    try {
        return ParseMySQLVersion(text);
    } catch (const std::exception&) {
        return 30000;
    }
}

std::unique_ptr<TSQLQualifiedName> MySQLGetDefaultDatabaseName(TvtBaseSQLContext& context) {
    // The result is nullptr while the connection has no database selected, because the server then
    // answers null.
    return FirstAsName(context, "select DATABASE()", false);
}

bool MySQLGetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) {
    if (!CanRunSQL(context)) return false;
    return FetchDatabasesWith(context, "show databases", "DATABASE", list);
}

// Writes a name as a quoted LIKE pattern that matches just that name. Escapes pass through two
// readers: the literal parser halves the backslashes, then LIKE reads what is left. The name my_db
// becomes 'my\\_db', LIKE sees my\_db, and the underscore no longer matches any character, so
// myXdb is not found. This relies on the backslash being an escape character in literals, as it is
// in MySQL by default.
std::string MySQLLikeLiteral(const std::string& text) {
    std::string out = "'";
    for (char ch : text) {
        switch (ch) {
            case '\\': out += "\\\\\\\\"; break;  // LIKE escape of a backslash, in a literal
            case '%': out += "\\\\%"; break;
            case '_': out += "\\\\_"; break;
            // The quote is doubled so that it does not end the literal; LIKE gives it no special
            // meaning, so one level is enough.
            case '\'': out += "''"; break;
            case '\0': out += "\\0"; break;
            default: out += ch;
        }
    }
    return out + "'";
}

namespace {

// A MySQL object listing with no schema column ("show tables" names every row a table).
class TvtMySQLMetadataObjectFetcherFromQuery : public TvtMetadataObjectFetcherFromQuery {
public:
    using TvtMetadataObjectFetcherFromQuery::TvtMetadataObjectFetcherFromQuery;
    // The heading of a "show tables" result contains the name of the database, so it cannot be
    // given in advance and the name is taken from the first column instead. The base class has to
    // run first, because it is the call that opens the data set.
    void Prepare() override {
        TvtMetadataObjectFetcherFromQuery::Prepare();
        nameField_ = Dataset && Dataset->FieldCount() > 0 ? &Dataset->Fields(0) : nullptr;
    }
};

bool MySQLLoadOne(TvtBaseSQLContext& context, TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                  const TSQLQualifiedName& database) {
    // The number is the one ParseMySQLVersion builds, so this holds from 5.0 on, where
    // information_schema exists. Older servers, and those whose version could not be read, take
    // the "show tables" branch.
    if (MySQLGetServerVersion(context.GetMetadataProvider()) > 49999 &&
        context.CanSelectFrom("information_schema.tables")) {
        auto f = NewObjects(context, filter,
                            "select table_name,table_type from information_schema.tables where table_schema like " +
                                MySQLLikeLiteral(UnquotedText(context, database)),
                            "", "table_name", "table_type");
        f->TableTypeValues = "BASE TABLE";
        f->SystemTableTypeValues = "SYSTEM TABLE";
        f->ViewTypeValues = "VIEW";
        f->SystemViewTypeValues = "SYSTEM VIEW";
        // Objects of the container's default database are fetched with no database given; those of
        // another database are fetched with its name.
        const bool isDefault = context.SameNames(&database, &container.GetDefaultDatabase());
        return FetchObjectsWith(*f, container, filter, isDefault ? nullptr : &database);
    }
    TvtMySQLMetadataObjectFetcherFromQuery f(&context);
    f.Filter = filter;
    // An empty database name leaves out the "from" part, and the server then lists the selected
    // database.
    f.SQL = "show tables" + (IsQualifiedNameEmpty(&database) ? std::string() : " from " + database.GetText());
    // The listing has no type column, so every row is taken as a table.
    f.DefaultObjectClass = mokTable;
    return FetchObjectsWith(f, container, filter, &database);
}

}  // namespace

bool MySQLLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    // A container that does not yet know its default database gets the one the connection has
    // selected. This has to come before the tests below, which choose between one database and all
    // of them by that default.
    if (IsQualifiedNameEmpty(&container.GetDefaultDatabase())) {
        std::unique_ptr<TSQLQualifiedName> d = MySQLGetDefaultDatabaseName(context);
        if (d) container.SetDefaultDatabase(d.get());
    }
    // With no database named, the default is loaded; with no default either, every database of the
    // server is loaded. In that case the function calls itself once for each, with the name filled
    // in, so the inner call goes directly to MySQLLoadOne.
    if (IsQualifiedNameEmpty(database)) {
        if (IsQualifiedNameEmpty(&container.GetDefaultDatabase())) {
            TSQLQualifiedNamesList all(&context);
            if (!MySQLGetDatabasesList(context, all)) return false;
            // The call stands before the "or" on purpose: the other way round, the first success
            // would keep all further databases from being loaded. One loaded database is enough
            // for the result true.
            bool any = false;
            for (int i = 0; i < all.GetCount(); ++i)
                any = MySQLLoadMetadataObjects(context, container, filter, all.GetName(i)) || any;
            return any;
        }
        // A copy is used so that the name passed on does not depend on the container, which is
        // being changed while the objects are loaded.
        std::unique_ptr<TSQLQualifiedName> d = container.GetDefaultDatabase().Clone(&context);
        return MySQLLoadOne(context, container, filter, *d);
    }
    return MySQLLoadOne(context, container, filter, *database);
}

std::string MySQLRelationsSQL(const std::string& patternLiteral) {
    // The key object is the referenced table and the child the referencing
    // one; the key columns of primary and unique keys are left out, and the
    // constraint is the relation number.
    return "select  cast(kcu.REFERENCED_TABLE_SCHEMA as char(255)) as PK_TABLE_DATABASE,  "
           "cast(kcu.REFERENCED_TABLE_NAME as char(255)) as PK_TABLE_NAME,  cast(kcu.REFERENCED_COLUMN_NAME as "
           "char(255)) as PK_FIELD_NAME,  cast(kcu.TABLE_SCHEMA as char(255)) as FK_TABLE_DATABASE,  "
           "cast(kcu.TABLE_NAME as char(255)) as FK_TABLE_NAME,  cast(kcu.COLUMN_NAME as char(255)) as FK_FIELD_NAME, "
           " kcu.ORDINAL_POSITION as ORDINAL,  cast(kcu.CONSTRAINT_NAME as char(255)) as RELATION_NAME from  "
           "INFORMATION_SCHEMA.KEY_COLUMN_USAGE kcu where  kcu.TABLE_SCHEMA like " +
           patternLiteral +
           " and kcu.REFERENCED_TABLE_NAME is not null order by   PK_TABLE_DATABASE,   PK_TABLE_NAME,   "
           "FK_TABLE_DATABASE,   FK_TABLE_NAME,   RELATION_NAME,   ORDINAL";
}

bool MySQLLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !context.CanSelectFrom("information_schema.key_column_usage")) return false;
    // Begins as a pattern that matches every schema and is narrowed to the given database or else
    // to the container's default. It is applied to the referencing table's schema, so a key that
    // points into another database is still found.
    std::string pattern = "'%'";
    if (!IsQualifiedNameEmpty(database))
        pattern = MySQLLikeLiteral(UnquotedText(context, *database));
    else if (!IsQualifiedNameEmpty(&container.GetDefaultDatabase()))
        pattern = MySQLLikeLiteral(UnquotedText(context, container.GetDefaultDatabase()));
    // MySQL calls its databases schemas. The schema columns of the catalog are therefore read as
    // database names, and the schema names here stay empty.
    static const RelationColumns cols{"PK_TABLE_DATABASE", "", "PK_TABLE_NAME", "PK_FIELD_NAME",
                                      "FK_TABLE_DATABASE", "", "FK_TABLE_NAME", "FK_FIELD_NAME",
                                      "Ordinal",           "RELATION_NAME", ""};
    return FetchRelationsWith(context, MySQLRelationsSQL(pattern), cols, false, container, filter, database);
}

// ======================================================================
// Oracle

int OracleIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return kvtServerNoSQL;
    try {
        // The row limit keeps the first line of the version banner, which is enough to find the
        // product name. A user without the right to read this view gets an error, and the answer
        // is then kvtServerCheckFailed.
        std::unique_ptr<TDataSet> ds = provider->OpenQuery("select * from sys.V_$VERSION at where RowNum<2");
        if (!ds || ds->FieldCount() == 0 || ds->IsEmpty()) return kvtServerOtherProduct;
        return Contains(ds->Fields(0).AsString(), "Oracle") ? kvtServerThisProduct : kvtServerOtherProduct;
    } catch (const std::exception&) {
        return kvtServerCheckFailed;
    }
}

// Gives one schema, the session's current one. That can differ from the name of the logged-in user
// once the session has switched to another schema.
bool OracleGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!CanRunSQL(context)) return false;
    try {
        std::optional<std::string> s =
            FirstText(*context.GetMetadataProvider(), "select sys_context('userenv','current_schema') from dual");
        if (!s) return false;
        list.AddIdentifierText(*s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool OracleGetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list,
                          const TSQLQualifiedName* database) {
    // The schema list is limited to the local database; a named database is refused.
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database)) return false;
    return FetchSchemasWith(context, "select USERNAME from ALL_USERS order by USERNAME", "USERNAME", list);
}

bool OracleLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    // These are the local catalog views, and they are tested for the database link case below as
    // well.
    if (!CanRunSQL(context) || !context.CanSelectFrom("all_tables") || !context.CanSelectFrom("all_views"))
        return false;
    // Not constant, because the branch for database links adds further names to it.
    std::vector<std::string> system{"SYS", "SYSTEM", "OUTLN", "WMSYS", "CTXSYS", "ORDSYS", "XDB", "MDSYS",
                                    "TSMSYS", "LBACSYS"};
    // Errors of these fetches are the caller's.
    auto fetch = [&](TvtMetadataObjectFetcherFromQuery& f, const TSQLQualifiedName* db) {
        // Prepare is called directly and not through Prepared, so a failing query throws instead
        // of returning false.
        f.Prepare();
        f.FetchObjects(container, filter, db);
    };
    if (IsQualifiedNameEmpty(database)) {
        // The outer joins keep tables that have no comment. The filter's place is outside the
        // inner select, where owner, table_name and comments are plain result columns that a
        // condition can name.
        auto tables = NewObjects(context, filter,
                                 std::string("select * from (select t.owner as owner, t.table_name as table_name, "
                                             "c.comments as comments from all_tables t, all_tab_comments c where "
                                             "(t.owner=c.owner(+))and(t.table_name=c.table_name(+))) tables where (") +
                                     kvtTablesFilterPlaceholder + ")",
                                 "OWNER", "TABLE_NAME", "");
        tables->DescriptionFieldName = "COMMENTS";
        tables->DefaultObjectClass = mokTable;
        tables->SetSystemSchemas(system);
        fetch(*tables, database);
        auto views = NewObjects(context, filter,
                                std::string("select * from (select t.owner as owner, t.view_name as view_name, "
                                            "c.comments as comments from all_views t, all_tab_comments c where "
                                            "(t.owner=c.owner(+))and(t.view_name=c.table_name(+))) views where (") +
                                    kvtViewsFilterPlaceholder + ")",
                                "OWNER", "VIEW_NAME", "");
        views->DescriptionFieldName = "COMMENTS";
        views->DefaultObjectClass = mokView;
        views->SetSystemSchemas(system);
        // If this query fails, the exception leaves the function while the tables fetched before
        // it remain in the container.
        fetch(*views, database);
        // The join with all_objects keeps synonyms whose target is a table, a view or another
        // synonym. Those for packages or sequences, for example, are left out, as they cannot be
        // selected from like a table.
        auto synonyms = NewObjects(
            context, filter,
            std::string("select * from (select s.owner, s.synonym_name, s.table_owner, s.table_name, s.db_link from "
                        "all_synonyms s, all_objects o where s.table_owner=o.owner and s.table_name=o.object_name "
                        "and o.object_type in ('TABLE','VIEW','SYNONYM')) where (") +
                kvtSynonymsFilterPlaceholder + ")",
            "OWNER", "SYNONYM_NAME", "");
        // The target is spread over three columns, and the database link takes the place of the
        // target's database.
        synonyms->SynonymTargetDatabaseFieldName = "DB_LINK";
        synonyms->SynonymTargetSchemaFieldName = "TABLE_OWNER";
        synonyms->SynonymTargetNameFieldName = "TABLE_NAME";
        synonyms->DefaultObjectClass = mokSynonym;
        synonyms->SetSystemSchemas(system);
        fetch(*synonyms, database);
        return true;
    }
    // A database link: a name with no parts but a link, or one plain identifier.
    std::unique_ptr<TSQLQualifiedName> link;
    // Both the bare link @remote and the plain name remote end up as the link remote. A name of
    // two parts, or one with a name and a link together, is refused with false.
    if (database->GetCount() == 0 && database->GetLinkName() && !database->GetLinkName()->IsEmpty()) {
        link = database->Clone(&context);
    } else if (database->GetCount() == 1 && !database->GetLinkName()) {
        auto* id = dynamic_cast<TastTokenIdentifier*>(database->GetToken(0));
        if (!id || !id->IsPlain()) return false;
        link = TastNodeBase::New<TSQLQualifiedName>(&context);
        link->SetLinkName(id->Clone(&context));
    } else {
        return false;
    }
    // Oracle turns unquoted names into upper case, so a quoted "sys" is a different name from SYS.
    // The lower-case spellings are added for the linked database in quoted form.
    for (const char* lower : {"sys", "system", "outln", "wmsys", "ctxsys", "ordsys", "xdb", "mdsys", "tsmsys",
                              "lbacsys"})
        system.push_back(std::string("\"") + lower + "\"");
    system.push_back("information_schema");
    // Whether the link name is quoted follows the server builder's setting. For a link called
    // remote, written without quotes, the query reads from all_tables@remote.
    const std::string linkText = link->GetLinkName()->QuotedText(context.SQLBuilderServer().GetQuoteIdentifiers());
    auto tables = NewObjects(context, filter,
                             "select * from all_tables@" + linkText + " where " + kvtTablesFilterPlaceholder, "OWNER",
                             "TABLE_NAME", "");
    // Through a link, only tables and views are listed; neither comments nor synonyms are loaded.
    tables->DefaultObjectClass = mokTable;
    tables->SetSystemSchemas(system);
    fetch(*tables, link.get());
    auto views = NewObjects(context, filter, "select * from all_views@" + linkText + " where " + kvtViewsFilterPlaceholder,
                            "OWNER", "VIEW_NAME", "");
    views->DefaultObjectClass = mokView;
    views->SetSystemSchemas(system);
    fetch(*views, link.get());
    return true;
}

namespace {

// One column of a constraint, as a row of all_cons_columns gives it. The table name is kept here
// because the rows read from all_constraints do not carry it.
struct TvtConstraintColumn {
    std::string owner, constraintName, tableName, columnName;
    int position = 0;
};

// A primary (P), unique (U) or foreign (R) key. The two ref members name the constraint a foreign
// key points to; the columns are added by the second query, in the order of their position.
struct TvtConstraint {
    std::string owner, constraintName, constraintType, refOwner, refConstraintName;
    std::vector<TvtConstraintColumn> columns;
};

}  // namespace

bool OracleLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter*, const TSQLQualifiedName*) {
    // The join between foreign keys and the keys they refer to is done here in memory, not by the
    // server. Filter and database have no effect: a relation is added only when the referenced
    // table is already in the container.
    if (!CanRunSQL(context) || !context.CanSelectFrom("all_constraints") ||
        !context.CanSelectFrom("all_cons_columns"))
        return false;
    try {
        TvtBaseMetadataProvider& p = *context.GetMetadataProvider();
        std::vector<TvtConstraint> constraints;
        {
            std::unique_ptr<TDataSet> ds =
                p.OpenQuery("select owner,constraint_name,constraint_type,r_owner,r_constraint_name from "
                            "all_constraints where (constraint_type in ('R','P','U'))");
            // A database without keys is a successful load with nothing to add, so the result is
            // true.
            if (!ds || ds->IsEmpty()) return true;
            for (; !ds->Eof(); ds->Next()) {
                TvtConstraint k;
                k.constraintType = ds->FieldByName("constraint_type").AsString();
                if (k.constraintType != "R" && k.constraintType != "P" && k.constraintType != "U") continue;
                k.owner = ds->FieldByName("Owner").AsString();
                k.constraintName = ds->FieldByName("constraint_name").AsString();
                k.refOwner = ds->FieldByName("r_owner").AsString();
                k.refConstraintName = ds->FieldByName("r_constraint_name").AsString();
                constraints.push_back(std::move(k));
            }
        }
        // Names are compared by the context's identifier rules instead of as plain strings. The
        // owner and the constraint name are both compared this way in the search below.
        auto same = [&](const std::string& a, const std::string& b) {
            auto x = TastTokenIdentifier::CreateWith(&context, true, a);
            auto y = TastTokenIdentifier::CreateWith(&context, true, b);
            return context.CompareIdentifiers(*x, *y) == 0;
        };
        // The pointer refers into the vector, which stays valid because no constraint is added
        // after the first query has been read. The search is linear and runs once for every column
        // row, so its cost grows with the product of both counts.
        auto find = [&](const std::string& owner, const std::string& name) -> TvtConstraint* {
            for (TvtConstraint& k : constraints)
                if (same(k.owner, owner) && same(k.constraintName, name)) return &k;
            return nullptr;
        };
        {
            // The order by position is what puts the columns of each constraint in sequence. The
            // pairing below goes by index and would join the wrong columns without it.
            std::unique_ptr<TDataSet> ds =
                p.OpenQuery("select owner,constraint_name,table_name,column_name,position from all_cons_columns order "
                            "by owner,constraint_name,table_name,position");
            for (; ds && !ds->Eof() && !ds->IsEmpty(); ds->Next()) {
                // Columns of check constraints have no position, and they take no part in keys.
                if (ds->FieldByName("position").IsNull()) continue;
                TvtConstraintColumn col;
                col.owner = ds->FieldByName("owner").AsString();
                col.constraintName = ds->FieldByName("constraint_name").AsString();
                col.tableName = ds->FieldByName("table_name").AsString();
                col.columnName = ds->FieldByName("column_name").AsString();
                col.position = ds->FieldByName("position").AsInteger();
                // Columns whose constraint was not collected by the first query are dropped.
                if (TvtConstraint* k = find(col.owner, col.constraintName)) k->columns.push_back(std::move(col));
            }
        }
        // The changes to the container are bracketed as one update. Every way out of the loop has
        // to reach EndUpdate, which is why exceptions are caught below and thrown again.
        container.BeginUpdate();
        try {
            for (const TvtConstraint& r : constraints) {
                if (r.constraintType != "R" || r.refOwner.empty() || r.refConstraintName.empty()) continue;
                const TvtConstraint* k = find(r.refOwner, r.refConstraintName);
                // Columns are paired one to one, so both sides need the same number. Together with
                // the first test this also proves that both lists have a first element, which the
                // next lines use.
                if (!k || r.columns.empty() || r.columns.size() != k->columns.size()) continue;
                // The table name comes from the first column row, since the constraint itself does
                // not have it.
                auto keyName = TastTokenIdentifier::CreateWith(&context, true, k->columns[0].tableName);
                auto keySchema = TastTokenIdentifier::CreateWith(&context, true, k->columns[0].owner);
                TvtMetadataObject* key = container.FindObjectByParts(keyName.get(), keySchema.get(), nullptr);
                // The referenced table may be absent, for instance because it was filtered out
                // when the objects were loaded. The relation then has no object to belong to and
                // is skipped.
                if (!key) continue;
                TvtMetadataRelationsList& relations = key->GetRelations();
                TvtMetadataRelation* rel = relations.AddRelation();
                auto childName = TastTokenIdentifier::CreateWith(&context, true, r.columns[0].tableName);
                auto childSchema = TastTokenIdentifier::CreateWith(&context, true, r.columns[0].owner);
                rel->SetChildName(childName.get());
                rel->SetChildSchema(childSchema.get());
                // Columns go in pairs: a key on (A, B) referenced by (X, Y) gives A with X and B
                // with Y.
                for (size_t i = 0; i < r.columns.size(); ++i) {
                    rel->KeyFields.AddIdentifier(*TastTokenIdentifier::CreateWith(&context, true, k->columns[i].columnName));
                    rel->ChildFields.AddIdentifier(*TastTokenIdentifier::CreateWith(&context, true, r.columns[i].columnName));
                }
                // Loading twice must not leave duplicates, and the new relation can be compared
                // only once it is filled in. If an equal one stands at index 0 and the new one at
                // index 1, the search returns 0 and the old one is deleted. If the search finds
                // the new relation itself, nothing is removed.
                const int earlier = relations.IndexOfRelation(rel->KeyFields.Names(), &rel->GetChildSchema(),
                                                              &rel->GetChildDatabase(), rel->ChildFields.Names(),
                                                              &rel->GetChildName());
                if (earlier >= 0 && relations.GetRelation(earlier) != rel) relations.Delete(earlier);
            }
        } catch (...) {
            container.EndUpdate();
            throw;
        }
        container.EndUpdate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ======================================================================
// Microsoft Access

int AccessIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return kvtServerNoSQL;
    try {
        // A date between number signs is Access syntax. A server that cannot parse it throws,
        // which gives kvtServerCheckFailed.
        std::unique_ptr<TDataSet> ds = provider->OpenQuery("select #01/01/01# as AccessDate");
        TField* f = ds ? ds->FindField("AccessDate") : nullptr;
        if (!f) return kvtServerCheckFailed;
        // The column is there but holds no date, so the text was read as something else than a
        // date literal.
        if (ds->IsEmpty() || f->IsNull()) return kvtServerOtherProduct;
        return kvtServerThisProduct;
    } catch (const std::exception&) {
        return kvtServerCheckFailed;
    }
}

// ======================================================================
// PostgreSQL

int PostgreSQLIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return kvtServerNoSQL;
    try {
        std::unique_ptr<TDataSet> ds =
            // "limit 1": pg_class has many rows, and a scalar sub-query of
            // more than one row fails on every PostgreSQL.
            provider->OpenQuery("select cast(version() as char(10)), (select 1 from pg_catalog.pg_class limit 1) as t");
        if (!ds || ds->IsEmpty() || ds->FieldCount() == 0) return kvtServerOtherProduct;
        // The cast cuts the version text to ten characters, exactly the length of "PostgreSQL", so
        // a plain comparison is enough whatever version number follows.
        return ds->Fields(0).AsString() == "PostgreSQL" ? kvtServerThisProduct : kvtServerOtherProduct;
    } catch (const std::exception&) {
        return kvtServerCheckFailed;
    }
}

std::unique_ptr<TSQLQualifiedName> PostgreSQLGetDefaultDatabaseName(TvtBaseSQLContext& context) {
    // The name is marked as case sensitive, because the server returns it in the spelling in which
    // it is stored.
    return FirstAsName(context, "select cast(current_database() as varchar(255))", true);
}

bool PostgreSQLGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!CanRunSQL(context)) return false;
    try {
        // The argument true includes the schemas the server searches implicitly, such as
        // pg_catalog. The array is joined with semicolons, so that one text column can carry it.
        std::optional<std::string> text = FirstText(
            *context.GetMetadataProvider(), "select cast(array_to_string(current_schemas(true),';') as varchar(255))");
        if (!text) return false;
        size_t start = 0;
        // Cuts the text at the semicolons: "pg_catalog;public" has its separator at index 10,
        // gives pg_catalog, goes on at index 11 and gives public. Empty pieces are skipped, and
        // the last piece ends the loop because no separator follows it.
        for (;;) {
            const size_t semi = text->find(';', start);
            const std::string piece = text->substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            if (!piece.empty()) {
                auto* id = static_cast<TastTokenIdentifier*>(list.AddNew());
                id->SetCaseSensitive(CaseSensitive(context));
                id->SetText(piece);
            }
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PostgreSQLGetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list,
                              const TSQLQualifiedName* database) {
    // A connection sees the catalog of its own database only, so a named database is refused.
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database)) return false;
    return FetchSchemasWith(context, "select nspname as name from pg_catalog.pg_namespace order by name", "name", list);
}

namespace {

// Names beginning with "pg_" are the server's own.
class TvtPgSQLMetadataObjectFetcherFromQuery : public TvtMetadataObjectFetcherFromQuery {
public:
    using TvtMetadataObjectFetcherFromQuery::TvtMetadataObjectFetcherFromQuery;
    // Names shorter than three characters are no special case: compare uses what is there, so "pg"
    // and an empty name are simply unequal.
    bool IsSystemObject() override { return TextOf(nameField_, TrimValues).compare(0, 3, "pg_") == 0; }
};

}  // namespace

bool PostgreSQLLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                   const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database) || !context.CanSelectFrom("pg_catalog.pg_class"))
        return false;
    TvtPgSQLMetadataObjectFetcherFromQuery f(&context);
    f.Filter = filter;
    // The filter's conditions name the result columns, so they apply to a
    // derived table (inside the select itself the aliases are unknown).
    f.SQL = std::string("select * from (select ns.nspname as SCHEMANAME, c.relname as TABLENAME, c.relkind as "
                        "TABLETYPE from pg_catalog.pg_class c   inner join pg_catalog.pg_namespace ns on "
                        "c.relnamespace=ns.oid where c.relkind in ('v','r')) q where (TABLETYPE='v' and ") +
            kvtViewsFilterPlaceholder + ")or" + "   (TABLETYPE='r' and " + kvtTablesFilterPlaceholder + ")";
    // These names must match the aliases in the query, which the filter conditions also refer to.
    f.SchemaFieldName = "SCHEMANAME";
    f.NameFieldName = "TABLENAME";
    f.TypeFieldName = "TABLETYPE";
    // The query lets through relkind r for ordinary tables and v for views. Other kinds, such as
    // sequences and materialized views, are not listed.
    f.TableTypeValues = "r";
    f.ViewTypeValues = "v";
    f.DefaultObjectClass = mokTable;
    f.SetSystemSchemas({"pg_catalog", "information_schema"});
    return FetchObjectsWith(f, container, filter, database);
}

std::string PostgreSQLRelationsSQL() {
    // The key object is the referenced table (confrelid), the child the
    // referencing one (conrelid); the columns are paired by their position
    // in the constraint (confkey[i] with conkey[i]), not by catalog order.
    return "select   current_database() as PK_TABLE_DATABASE,   kn.nspname as PK_TABLE_SCHEMA,  kt.relname as "
           "PK_TABLE_NAME,   array_to_string(ARRAY(select a.attname from unnest(c.confkey) with ordinality as "
           "k(attnum, n) inner join pg_catalog.pg_attribute a on a.attrelid=kt.oid and a.attnum=k.attnum order by "
           "k.n),';') as PK_FIELD_NAME,   current_database() as FK_TABLE_DATABASE,   fn.nspname as FK_TABLE_SCHEMA,  "
           " ft.relname as FK_TABLE_NAME,   array_to_string(ARRAY(select a.attname from unnest(c.conkey) with "
           "ordinality as k(attnum, n) inner join pg_catalog.pg_attribute a on a.attrelid=ft.oid and "
           "a.attnum=k.attnum order by k.n),';') as FK_FIELD_NAME from pg_catalog.pg_constraint c   inner join "
           "pg_catalog.pg_class kt on c.confrelid=kt.oid   inner join pg_catalog.pg_namespace kn on "
           "kt.relnamespace=kn.oid   inner join pg_catalog.pg_class ft on c.conrelid=ft.oid   inner join "
           "pg_catalog.pg_namespace fn on ft.relnamespace=fn.oid where c.contype='f'";
}

bool PostgreSQLLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                     const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    // The relations come from the connected database, so another one is refused. If the current
    // name cannot be found out, the load goes on.
    if (!IsQualifiedNameEmpty(database)) {
        std::unique_ptr<TSQLQualifiedName> current = PostgreSQLGetDefaultDatabaseName(context);
        if (current && !context.SameNames(database, current.get())) return false;
    }
    if (!context.CanSelectFrom("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS") ||
        !context.CanSelectFrom("INFORMATION_SCHEMA.KEY_COLUMN_USAGE"))
        return false;
    // One row describes a whole key, its columns joined with semicolons on both sides: "a;b"
    // beside "x;y" pairs a with x and b with y. No ordinal or relation number is needed to group
    // rows, so both names are empty.
    static const RelationColumns cols{"PK_TABLE_DATABASE", "PK_TABLE_SCHEMA", "PK_TABLE_NAME", "PK_FIELD_NAME",
                                      "FK_TABLE_DATABASE", "FK_TABLE_SCHEMA", "FK_TABLE_NAME", "FK_FIELD_NAME",
                                      "",                  "",                ";"};
    return FetchRelationsWith(context, PostgreSQLRelationsSQL(), cols, false, container, filter, database);
}

// ======================================================================
// InterBase and Firebird

namespace {

bool IBLoadObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                   const TSQLQualifiedName* database) {
    // Serves InterBase and Firebird alike, which share these system tables. Neither has a database
    // level in its names, so a named database is refused.
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database) || !context.CanSelectFrom("rdb$relations"))
        return false;
    // Sets up what the table and the view query have in common. The names are stored as CHAR and
    // come back padded with blanks, so they are trimmed; a system flag of 1 marks the server's own
    // objects.
    auto make = [&](const std::string& sql, TvtMetadataObjectClass cls) {
        auto f = NewObjects(context, filter, sql, "", "TABLE_NAME", "");
        f->SystemFieldName = "TABLE_SYSTEM";
        f->SystemFlagValues = 1;
        f->DefaultObjectClass = cls;
        f->TrimValues = true;
        return f;
    };
    // A relation without a stored view definition is a table, and one with a definition is a view,
    // so the two queries split the same system table without overlap.
    auto tables = make("select rdb$relation_name table_name,rdb$system_flag table_system from rdb$relations where "
                       "rdb$view_blr is null",
                       mokTable);
    // Tables are required. If the query for views fails, the function still returns true but ends
    // there, and procedures are not tried.
    if (!FetchObjectsWith(*tables, container, filter, database)) return false;
    auto views = make("select rdb$relation_name table_name,rdb$system_flag table_system from rdb$relations where "
                      "rdb$view_blr is not null",
                      mokView);
    if (!FetchObjectsWith(*views, container, filter, database)) return true;
    if (context.CanSelectFrom("RDB$PROCEDURES")) {
        // This query returns no system flag, so the fetcher is set up without the shared lambda
        // above.
        auto procedures = NewObjects(context, filter, "select RDB$PROCEDURE_NAME as TABLE_NAME from RDB$PROCEDURES",
                                     "", "TABLE_NAME", "");
        procedures->DefaultObjectClass = mokProcedure;
        procedures->TrimValues = true;
        FetchObjectsWith(*procedures, container, filter, database);
    }
    return true;
}

}  // namespace

std::string InterbaseRelationsSQL() {
    // Ordered by the foreign key's index before the position, which is also
    // the relation number: the pairs of two keys never mix.
    return "select pt.RDB$RELATION_NAME as PK_TABLE_NAME, pc.RDB$FIELD_NAME as PK_FIELD_NAME, ct.RDB$RELATION_NAME as "
           "FK_TABLE_NAME, cc.RDB$FIELD_NAME as FK_FIELD_NAME, cc.RDB$FIELD_POSITION as ORDINAL, ct.RDB$INDEX_NAME as "
           "RELATION_NAME from rdb$indices pt, rdb$index_segments pc, rdb$indices ct, rdb$index_segments cc where "
           "pt.RDB$INDEX_NAME=ct.RDB$FOREIGN_KEY and pc.RDB$INDEX_NAME=pt.RDB$INDEX_NAME and "
           "cc.RDB$INDEX_NAME=ct.RDB$INDEX_NAME and pc.RDB$FIELD_POSITION=cc.RDB$FIELD_POSITION order by "
           "ct.RDB$INDEX_NAME, cc.RDB$FIELD_POSITION";
}

namespace {

bool IBLoadRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                     const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database) || !context.CanSelectFrom("rdb$indices") ||
        !context.CanSelectFrom("rdb$index_segments"))
        return false;
    // There are no database or schema names in this catalog, so those columns stay empty. The
    // index name serves as the relation number, and trimming is on in the call below because these
    // names are padded as well.
    static const RelationColumns cols{"", "", "PK_TABLE_NAME", "PK_FIELD_NAME", "", "", "FK_TABLE_NAME",
                                      "FK_FIELD_NAME", "ORDINAL", "RELATION_NAME", ""};
    return FetchRelationsWith(context, InterbaseRelationsSQL(), cols, true, container, filter, database);
}

}  // namespace

int InterbaseIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // The query goes to a system table that Firebird also has, so both products pass it.
    return CheckRuns(provider, "select * from rdb$relations", kvtServerThisProduct);
}
bool InterbaseLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                  const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    return IBLoadObjects(context, container, filter, database);
}
bool InterbaseLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                    const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    return IBLoadRelations(context, container, filter, database);
}
int FirebirdIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // The probe is the same as for InterBase, but success is reported as kvtServerOtherProduct. A
    // caller therefore does not get kvtServerThisProduct from this function.
    return CheckRuns(provider, "select * from rdb$relations", kvtServerOtherProduct);
}
// Gives major times ten plus minor, so "2.5.1" becomes 25 and "3.0.7" becomes 30. The result is 0
// when the version cannot be found out; that includes servers that do not know this context
// variable and answer with an error.
int FirebirdGetServerVersion(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return 0;
    std::optional<std::string> text;
    try {
        text = FirstText(*provider, "select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database");
    } catch (const std::exception&) {
        return 0;
    }
    int major = 0, minor = 0;
    // Both numbers have to be there: a text such as "3" fills one of them and gives 0.
    if (!text || std::sscanf(text->c_str(), "%d.%d", &major, &minor) != 2 || major < 1) return 0;
    // The minor part is held at 9 so that it cannot run into the next major version: 2.12 gives
    // 29, not 32.
    return major * 10 + std::min(minor, 9);
}

bool FirebirdLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    return IBLoadObjects(context, container, filter, database);
}
bool FirebirdLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                   const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    return IBLoadRelations(context, container, filter, database);
}

// ======================================================================
// IBM DB2

int DB2IsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // SYSIBM.SYSDUMMY1 is DB2's one-row table, and the query fails where it does not exist.
    return CheckRuns(provider, "select USER as USER_NAME from SYSIBM.SYSDUMMY1", kvtServerThisProduct);
}

std::unique_ptr<TSQLQualifiedName> DB2GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    if (!CanRunSQL(context) || !context.CanSelectFrom("SYSIBM.SYSDUMMY1")) return nullptr;
    return FirstAsName(context, "select CURRENT_SERVER as CATALOG_NAME from SYSIBM.SYSDUMMY1", false);
}

bool DB2GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    // An exception from the query below is not caught here, unlike in the Oracle and PostgreSQL
    // functions for the same purpose, and goes to the caller.
    if (!CanRunSQL(context) || !context.CanSelectFrom("SYSIBM.SYSDUMMY1")) return false;
    std::optional<std::string> s =
        FirstText(*context.GetMetadataProvider(), "select CURRENT SCHEMA as DEF_SCHEMA from SYSIBM.SYSDUMMY1");
    if (!s) return false;
    auto* id = static_cast<TastTokenIdentifier*>(list.AddNew());
    id->SetCaseSensitive(CaseSensitive(context));
    id->SetText(*s);
    return true;
}

bool DB2GetSchemasList(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database)) return false;
    return FetchSchemasWith(context, "select SCHEMANAME as NAME from SYSCAT.SCHEMATA order by NAME", "NAME", list);
}

namespace {
// Shared by the listing of tables, views and synonyms and by the listing of functions below.
const std::vector<std::string> kDB2SystemSchemas{"syscat",  "sysfun",   "sysibm",   "sysstat",
                                                 "sysproc", "systools", "sysibmadm"};
}

bool DB2LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                            const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !context.CanSelectFrom("sysibm.systables")) return false;
    const std::string p = DatabasePrefix(context, database, DB2GetDefaultDatabaseName, PlainText);
    // One query reads tables, views and synonyms together. Each group of type codes has its own
    // filter placeholder in its own parentheses, so a condition for one group does not restrict
    // the others. The inner select gives the columns the names that the filter conditions use.
    auto f = NewObjects(context, filter,
                        "select * from   (select     cast(creator as varchar(254)) as TABLE_SCHEMA,     cast(name as "
                        "varchar(254)) as TABLE_NAME,     cast(type as char(1)) as TABLE_TYPE,     cast(base_schema as "
                        "varchar(254)) as REF_TABLE_SCHEMA,     cast(base_name as varchar(254)) as REF_TABLE_NAME    "
                        "from " +
                            p + "sysibm.systables) as q " + "where (TABLE_TYPE in ('H','L','P','T','U'))and(" +
                            kvtTablesFilterPlaceholder + ") or" + " (TABLE_TYPE in ('V','W','M','S'))and(" +
                            kvtViewsFilterPlaceholder + ") or" + " (TABLE_TYPE in ('A','N'))and(" +
                            kvtSynonymsFilterPlaceholder + ") " + "for fetch only",
                        "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE");
    // The target of an alias is given in two columns, its schema and its name.
    f->SynonymTargetSchemaFieldName = "REF_TABLE_SCHEMA";
    f->SynonymTargetNameFieldName = "REF_TABLE_NAME";
    f->TableTypeValues = TvtVariant::Array({"H", "L", "P", "N", "S", "T", "U"});
    f->ViewTypeValues = TvtVariant::Array({"V", "W", "M"});
    f->SynonymTypeValues = "A";
    f->SetSystemSchemas(kDB2SystemSchemas);
    f->TrimValues = true;
    if (!FetchObjectsWith(*f, container, filter, database)) return false;
    // Functions are an addition: without access to this table, or if the query fails, the result
    // stays true. The condition picks functions that return a table, and they are loaded as
    // procedures.
    if (context.CanSelectFrom("sysibm.sysroutines")) {
        auto r = NewObjects(context, filter,
                            std::string("select * from sysibm.sysroutines where routinetype = 'F' and function_type = "
                                        "'T' and (") +
                                kvtProceduresFilterPlaceholder + ") " + "FOR FETCH ONLY",
                            "ROUTINESCHEMA", "ROUTINENAME", "");
        r->DefaultObjectClass = mokProcedure;
        r->SetSystemSchemas(kDB2SystemSchemas);
        r->TrimValues = true;
        FetchObjectsWith(*r, container, filter, database);
    }
    return true;
}

bool DB2LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                              const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !context.CanSelectFrom("sysibm.sqlforeignkeys")) return false;
    const std::string p = DatabasePrefix(context, database, DB2GetDefaultDatabaseName, PlainText);
    static const RelationColumns cols{"", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "", "FKTABLE_SCHEM",
                                      "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ", "", ""};
    // A row is left out only if schema, table and column are the same on both sides. A key inside
    // one table, such as a manager column that refers to the employee number, stays because the
    // column names differ.
    return FetchRelationsWith(context,
                              "select * from " + p + "sysibm.sqlforeignkeys " +
                                  "where pktable_schem<>fktable_schem or pktable_name<>fktable_name or "
                                  "pkcolumn_name<>fkcolumn_name " +
                                  "order by pktable_schem, pktable_name, fktable_schem, fktable_name, key_seq " +
                                  "for fetch only",
                              cols, false, container, filter, database);
}

// ======================================================================
// Sybase

namespace {

// Looks for any one of the marks in the first value of a query. Every kind of failure counts as
// "no", since the other Sybase product may simply not know the query.
bool SybaseProbe(TvtBaseMetadataProvider* p, const std::string& sql, std::initializer_list<const char*> marks) {
    if (!CanRunSQL(p)) return false;
    try {
        std::optional<std::string> text = FirstText(*p, sql);
        if (!text) return false;
        for (const char* m : marks)
            if (Contains(*text, m)) return true;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsSQLAnywhere(TvtBaseMetadataProvider* p) {
    // Two company names are accepted, because the product has been delivered under both.
    return SybaseProbe(p, "select xp_msver('CompanyName')", {"Sybase", "iAnywhere"});
}
bool IsASE(TvtBaseMetadataProvider* p) {
    return SybaseProbe(p, "select @@version", {"Adaptive Server Enterprise"});
}

}  // namespace

int SybaseIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    if (!CanRunSQL(provider)) return kvtServerNoSQL;
    // The second probe is sent only if the first finds nothing. If neither matches, the answer is
    // kvtServerCheckFailed; this function does not return kvtServerOtherProduct.
    return IsSQLAnywhere(provider) || IsASE(provider) ? kvtServerThisProduct : kvtServerCheckFailed;
}

std::unique_ptr<TSQLQualifiedName> SybaseGetDefaultDatabaseName(TvtBaseSQLContext& context) {
    return FirstAsName(context, "select cast(DB_NAME(DB_ID()) as varchar(255))", false);
}

bool SybaseGetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!CanRunSQL(context)) return false;
    try {
        std::optional<std::string> s =
            FirstText(*context.GetMetadataProvider(), "select cast(user_name() as varchar(255))");
        // An empty answer is no failure here: the list still gets dbo, which the server searches
        // after the user's own schema.
        if (s) list.AddIdentifierText(*s);
        if (!list.ContainsText("dbo")) list.AddIdentifierText("dbo");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SybaseGetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) {
    if (!CanRunSQL(context)) return false;
    try {
        // The connection is opened first if necessary. It stands inside the try block, so a failed
        // connection gives false just like a failed query.
        if (!context.GetMetadataProvider()->GetConnected()) context.GetMetadataProvider()->Connect();
        return FetchDatabasesWith(context, "exec sp_databases", "DATABASE_NAME", list);
    } catch (const std::exception&) {
        return false;
    }
}

bool SybaseLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    // A named database goes into the call without being compared with the current one, so no extra
    // query is needed.
    const std::string sql =
        IsQualifiedNameEmpty(database) ? "exec dbo.sp_tables" : "exec " + database->GetText() + ".dbo.sp_tables";
    auto f = NewObjects(context, filter, sql, "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE");
    f->TableTypeValues = "TABLE";
    f->SystemTableTypeValues = "SYSTEM TABLE";
    f->ViewTypeValues = "VIEW";
    f->SystemViewTypeValues = "SYSTEM VIEW";
    // These owners are marked as system schemas for the fetcher.
    f->SetSystemSchemas({"sys", "rs_systabgroup"});
    return FetchObjectsWith(*f, container, filter, database);
}

bool SybaseLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    TvtBaseMetadataProvider* provider = context.GetMetadataProvider();
    const std::string p = DatabasePrefix(context, database, SybaseGetDefaultDatabaseName, PlainText);
    // The two products keep foreign keys in different catalogs, so the product is probed on each
    // call. The prefix is worked out for both.
    if (IsSQLAnywhere(provider)) {
        static const RelationColumns cols{"", "PK_SCHEMA_NAME", "PK_TABLE_NAME", "PK_FIELD_NAME", "",
                                          "FK_SCHEMA_NAME", "FK_TABLE_NAME", "FK_FIELD_NAME", "", "FOREIGN_KEY_ID",
                                          ""};
        // The key number alone does not identify a key, as the join over both the table and the
        // key number shows. The rows are therefore ordered by both, which keeps the columns of one
        // key together.
        return FetchRelationsWith(
            context,
            FormatArg0(
                "select   pktbluser.user_name as PK_SCHEMA_NAME, pktbl.table_name as PK_TABLE_NAME, pkcol.column_name "
                "as PK_FIELD_NAME,   fktbluser.user_name as FK_SCHEMA_NAME, fktbl.table_name as FK_TABLE_NAME, "
                "fkcol.column_name as FK_FIELD_NAME,   fkcols.foreign_key_id as FOREIGN_KEY_ID from SYSFOREIGNKEY fk "
                "  inner join %0:sSYS.SYSFKCOL fkcols on fk.foreign_table_id=fkcols.foreign_table_id and "
                "fk.foreign_key_id=fkcols.foreign_key_id   inner join %0:sSYS.SYSCOLUMN pkcol on "
                "fk.primary_table_id=pkcol.table_id and fkcols.primary_column_id=pkcol.column_id   inner join "
                "%0:sSYS.SYSCOLUMN fkcol on fk.foreign_table_id=fkcol.table_id and fkcols.foreign_column_id "
                "=fkcol.column_id   inner join %0:sSYS.SYSTABLE pktbl on fk.primary_table_id=pktbl.table_id   inner "
                "join %0:sSYS.SYSUSERPERM pktbluser on pktbluser.user_id=pktbl.creator   inner join "
                "%0:sSYS.SYSTABLE fktbl on fk.foreign_table_id=fktbl.table_id   inner join %0:sSYS.SYSUSERPERM "
                "fktbluser on fktbluser.user_id=fktbl.creator order by fk.foreign_table_id, fk.foreign_key_id",
                p),
            cols, false, container, filter, database);
    }
    // A server that is neither of the two products has no catalog this function can read.
    if (!IsASE(provider)) return false;
    // Database names the server cannot tell are the given database's, as a literal.
    const std::string literal =
        p.empty() ? std::string("''") : WideQuotedStr(UnquotedText(context, *database));
    std::string inner;
    // The catalog stores the columns of a key side by side in numbered fields, while the fetcher
    // wants one row for each pair. One select per position turns them into rows; positions 1 to 4
    // are read. A key of two columns gives a row with key_seq 1 and one with key_seq 2, and the
    // test for 0 drops the unused positions.
    for (int n = 1; n <= 4; ++n) {
        const std::string k = std::to_string(n);
        if (n > 1) inner += " union all ";
        inner += "select pmrydbid as pk_database_id, reftabid as pk_table_id, refkey" + k +
                 " as pk_field_id, frgndbid as fk_database_id, tableid as fk_table_id, fokey" + k +
                 " as fk_field_id, constrid as foreign_key_id, " + k + " as key_seq from " + p +
                 "dbo.sysreferences where fokey" + k + "<>0";
    }
    // The names are looked up from the numbers on the server. The final order by key and then
    // key_seq matters because the column table below names no ordinal, so the sequence of the rows
    // carries the order of the columns.
    const std::string sql =
        "select r.pk_table_id as pk_table_id, isnull(db_name(r.pk_database_id), " + literal +
        ") as PK_DATABASE_NAME, user_name(pko.uid) as PK_SCHEMA_NAME, object_name(r.pk_table_id, r.pk_database_id) as "
        "PK_TABLE_NAME, col_name(r.pk_table_id, r.pk_field_id, r.pk_database_id) as PK_FIELD_NAME, r.fk_table_id as "
        "fk_table_id, isnull(db_name(r.fk_database_id), " +
        literal +
        ") as FK_DATABASE_NAME, user_name(fko.uid) as FK_SCHEMA_NAME, object_name(r.fk_table_id, r.fk_database_id) as "
        "FK_TABLE_NAME, col_name(r.fk_table_id, r.fk_field_id, r.fk_database_id) as FK_FIELD_NAME, r.foreign_key_id "
        "as FOREIGN_KEY_ID from (" +
        inner + ") r inner join " + p + "dbo.sysobjects pko on pko.id=r.pk_table_id inner join " + p +
        "dbo.sysobjects fko on fko.id=r.fk_table_id order by r.pk_table_id, r.fk_table_id, r.foreign_key_id, r.key_seq";
    static const RelationColumns cols{"PK_DATABASE_NAME", "PK_SCHEMA_NAME", "PK_TABLE_NAME", "PK_FIELD_NAME",
                                      "FK_DATABASE_NAME", "FK_SCHEMA_NAME", "FK_TABLE_NAME", "FK_FIELD_NAME",
                                      "",                 "FOREIGN_KEY_ID", ""};
    return FetchRelationsWith(context, sql, cols, false, container, filter, database);
}

// ======================================================================
// Informix

namespace {

// Rows of type "T" are tables, "V" and "S" views.
class TvtIfxSQLMetadataObjectFetcherFromQuery : public TvtMetadataObjectFetcherFromQuery {
public:
    using TvtMetadataObjectFetcherFromQuery::TvtMetadataObjectFetcherFromQuery;
    // The type text is trimmed whatever TrimValues says, since a padded "T " would otherwise match
    // none of the cases. Other types are left to the base class.
    TvtMetadataObjectClass GetObjectClass() override {
        const std::string t = TextOf(typeField_, true);
        if (t == "T") return mokTable;
        if (t == "V" || t == "S") return mokView;
        return TvtMetadataObjectFetcherFromQuery::GetObjectClass();
    }
};

}  // namespace

int InformixIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // Success is reported as kvtServerOtherProduct, as in the Firebird check, so this function
    // does not return kvtServerThisProduct.
    return CheckRuns(provider, "select * from systables", kvtServerOtherProduct);
}

bool InformixLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                 const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database) || !context.CanSelectFrom("systables")) return false;
    TvtIfxSQLMetadataObjectFetcherFromQuery f(&context);
    f.Filter = filter;
    f.SQL = "select tabname as TABLE_NAME, owner as TABLE_OWNER, tabtype as TABLE_TYPE from systables";
    f.SchemaFieldName = "TABLE_OWNER";
    f.NameFieldName = "TABLE_NAME";
    f.TypeFieldName = "TABLE_TYPE";
    f.SetSystemSchemas({"INFORMIX"});
    // Trailing blanks in the owner and table names would keep them from matching other names.
    f.TrimValues = true;
    return FetchObjectsWith(f, container, filter, database);
}

std::string InformixRelationsSQL() {
    // Each column of the foreign key (part N of its index) is paired with the
    // column at the same position of the referenced key's index, for every
    // position an Informix index has (1 to 16); the constraint is the
    // relation number.
    std::string sql;
    // A key over two columns gives rows for n = 1 and n = 2. An unused index part holds 0 and
    // matches no column number, so the other selects add nothing. The absolute value is needed
    // because descending index columns are stored as negative numbers.
    for (int n = 1; n <= 16; ++n) {
        const std::string k = std::to_string(n);
        if (n > 1) sql += " union all ";
        sql += "select  n.owner as PK_SCHEMA_NAME,  n.tabname as PK_TABLE_NAME,  p.colname as PK_FIELD_NAME,  t.owner "
               "as FK_SCHEMA_NAME,  t.tabname as FK_TABLE_NAME,  c.colname as FK_FIELD_NAME,  " +
               k +
               " as ORDINAL,  s.constrid as RELATION_ID from syscolumns c,  systables t,  sysconstraints s,  "
               "sysreferences r,  systables n,  sysindexes i,  sysconstraints ps,  sysindexes pi,  syscolumns p where "
               "t.tabid = c.tabid  AND t.tabid = s.tabid  AND s.constrtype = 'R'  AND i.idxname = s.idxname  AND "
               "i.tabid = s.tabid  AND abs(i.part" +
               k +
               ") = c.colno  AND r.constrid = s.constrid  AND ps.constrid = r.primary  AND pi.idxname = ps.idxname  AND "
               "pi.tabid = r.ptabid  AND p.tabid = r.ptabid  AND abs(pi.part" +
               k + ") = p.colno  AND n.tabid = r.ptabid";
    }
    // The columns are given by number because the order applies to the whole union: 5 is
    // FK_TABLE_NAME, 2 PK_TABLE_NAME, 8 RELATION_ID and 7 ORDINAL. Inserting or moving a column in
    // the select list means changing these numbers as well.
    return sql + " ORDER BY 5, 2, 8, 7";
}

bool InformixLoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                   const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context) || !IsQualifiedNameEmpty(database)) return false;
    // All five tables take part in the join, so one that cannot be read rules out the query.
    for (const char* t : {"syscolumns", "systables", "sysconstraints", "sysreferences", "sysindexes"})
        if (!context.CanSelectFrom(t)) return false;
    static const RelationColumns cols{"", "PK_SCHEMA_NAME", "PK_TABLE_NAME", "PK_FIELD_NAME", "", "FK_SCHEMA_NAME",
                                      "FK_TABLE_NAME", "FK_FIELD_NAME", "ORDINAL", "RELATION_ID", ""};
    return FetchRelationsWith(context, InformixRelationsSQL(), cols, true, container, filter, database);
}

// ======================================================================
// SQLite

int SQLiteIsSupportConnectedServer(TvtBaseMetadataProvider* provider) {
    // Each SQLite database has this table, even one without any objects. An empty result is
    // therefore a success.
    return CheckRuns(provider, "select NAME from sqlite_master", kvtServerThisProduct);
}

bool SQLiteLoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    if (!CanRunSQL(context)) return false;
    // Each attached SQLite database has its own sqlite_master, addressed by the database's name.
    // Any spelling of main leads to the default "main"; the name archive leads to
    // archive.sqlite_master.
    std::string db = "main";
    if (!IsQualifiedNameEmpty(database)) {
        const std::string text = database->GetExpandedText();
        if (Utf8UpperCase(text) != "MAIN") db = text;
    }
    auto f = NewObjects(context, filter, "select * from " + db + ".sqlite_master", "", "NAME", "TYPE");
    // The table also holds rows for indexes and triggers, whose types match neither of these two
    // values.
    f->TableTypeValues = "table";
    f->ViewTypeValues = "view";
    return FetchObjectsWith(*f, container, filter, database);
}
