/*
 * Ties the SQL-92 scanner and parser into the query builder and answers its questions about
 * functions, operators, literals and types, mostly by extending what the base provider returns.
 * The catalog methods depend on UseInformationSchema: objects, relations and the default database
 * name try the INFORMATION_SCHEMA readers first and then the base provider. Fields take a path of
 * their own, in which LoadFieldsFromCatalog finds out which views can be read, FieldsSQL writes
 * the query and a fetcher turns its rows into fields. RegisterSQL92SyntaxProvider makes the
 * dialect available by adding a factory to the provider list.
 */
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/sql92/SQL92Pars.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

TvtSQL92SyntaxProvider::TvtSQL92SyntaxProvider() { SetIdentCaseSens(icsNonSensitive); }

void TvtSQL92SyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    // The cast gives null for a provider of another dialect; the base settings are then still
    // copied and UseInformationSchema keeps its value.
    if (const auto* s = dynamic_cast<const TvtSQL92SyntaxProvider*>(&source))
        UseInformationSchema = s->UseInformationSchema;
}

std::unique_ptr<TvtBaseScanner> TvtSQL92SyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<SQL92Scanner>();
}

std::unique_ptr<TvtBaseParser> TvtSQL92SyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                 TvtBaseSQLContext* context) const {
    return std::make_unique<SQL92Parser>(scanner, context);
}

void TvtSQL92SyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const {
    TvtBaseSyntaxProvider::GetBuiltinFunctions(list);
    for (const sql92::KeywordEntry& f : sql92::BuiltinFunctions) list.AddBuiltinName(f.Text);
}

// Dates and times cast from the standard's character forms, and N'...'
// for national characters.
std::string TvtSQL92SyntaxProvider::GetValueLiteral(TvtValueLiteral kind, const std::string& value) const {
    // The base literal must come back with its quotes, since the cases only wrap it: '10:30:00'
    // becomes CAST('10:30:00' AS TIME), and 'abc' as national text becomes N'abc'.
    const std::string quoted = TvtBaseSyntaxProvider::GetValueLiteral(kind, value);
    switch (kind) {
        case TvtValueLiteral::NationalText: return "N" + quoted;
        case TvtValueLiteral::Date: return "CAST(" + quoted + " AS DATE)";
        case TvtValueLiteral::Time: return "CAST(" + quoted + " AS TIME)";
        case TvtValueLiteral::DateTime: return "CAST(" + quoted + " AS TIMESTAMP)";
        default: return quoted;
    }
}

void TvtSQL92SyntaxProvider::GetSetOperators(std::vector<std::string>& list) const {
    TvtBaseSyntaxProvider::GetSetOperators(list);
    list.push_back("Except");
    list.push_back("Intersect");
}

bool TvtSQL92SyntaxProvider::IsServerKeyword(const std::string& text) const { return sql92::IsReservedWord(text); }

bool IsStandardTypeWithoutLength(const std::string& typeName) {
    // The whole name has to match, so "VARCHAR" gives false but "varchar(20)" gives true, as does
    // an unknown or empty name.
    for (const char* t : {"char", "character", "nchar", "national char", "national character", "varchar",
                          "char varying", "character varying", "nvarchar", "national char varying",
                          "national character varying", "binary", "varbinary"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

bool TvtSQL92SyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    return IsStandardTypeWithoutLength(typeName);
}

void TvtSQL92SyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                 const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    // With the flag off the reader is not called at all. The reader takes the filter before the
    // database, the base method the other way round.
    if (!UseInformationSchema || !SQL92LoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtSQL92SyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                   const TSQLQualifiedName* database,
                                                   const TvtMetadataFilter* filter) {
    // Decided separately from the objects, so objects may come from the views while relations come
    // from the base provider.
    if (!UseInformationSchema || !SQL92LoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

std::unique_ptr<TSQLQualifiedName> TvtSQL92SyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    // A null name means the reader found no answer, and the base provider is asked instead.
    if (UseInformationSchema)
        if (std::unique_ptr<TSQLQualifiedName> name = SQL92GetDefaultDatabaseName(context)) return name;
    return TvtBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

std::string TvtSQL92SyntaxProvider::FieldsSQL(const std::string& prefix, const std::string& database,
                                              const std::string& schema, const std::string& object) {
    // The left join keeps every column of the table, and PRIMARY_KEY is filled only for key
    // columns: with a key on ID, the row of ID carries "ID" and the row of NAME carries null. The
    // test for 'PRIMARY KEY' has to stay inside the joined part; in the where clause it would drop
    // the columns outside the key.
    std::string sql =
        "select c.TABLE_CATALOG, c.TABLE_SCHEMA, c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, "
        "c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, c.IS_NULLABLE, c.COLUMN_DEFAULT, ccu.COLUMN_NAME as "
        "PRIMARY_KEY from " +
        prefix + "INFORMATION_SCHEMA.COLUMNS c left join (" + prefix +
        "INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc inner join  " + prefix +
        "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE ccu on \tccu.CONSTRAINT_NAME=tc.CONSTRAINT_NAME and "
        "ccu.CONSTRAINT_SCHEMA=tc.CONSTRAINT_SCHEMA and \tccu.CONSTRAINT_CATALOG=tc.CONSTRAINT_CATALOG and "
        "tc.CONSTRAINT_TYPE='PRIMARY KEY') on c.TABLE_NAME=tc.TABLE_NAME and c.TABLE_SCHEMA=tc.TABLE_SCHEMA and "
        "c.TABLE_CATALOG=tc.TABLE_CATALOG and c.COLUMN_NAME=ccu.COLUMN_NAME where ";
    // Without a prefix `database` is not used, and schema and table name alone pick the rows.
    if (!prefix.empty()) sql += "c.TABLE_CATALOG=" + QuotedStr(database) + " and ";
    return sql + "c.TABLE_SCHEMA=" + QuotedStr(schema) + " and c.TABLE_NAME=" + QuotedStr(object) +
           " order by c.ORDINAL_POSITION";
}

void TvtSQL92SyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    if (!UseInformationSchema) return;
    // The names go into literals as they are; only the view prefix is written
    // as an identifier (quoted where the name needs it).
    TSQLBuilderFast& plain = context.SQLBuilderServerNoQuotes();
    const std::string name = BuildNodeSQL(object.GetName(), plain);
    const std::string schema = BuildNodeSQL(object.GetSchema(), plain);
    const std::string database = BuildNodeSQL(object.GetDatabase(), plain);
    // The database is built twice because it is used in two ways: a database called My Db is
    // compared as the literal 'My Db', but has to be quoted as an identifier in front of the view
    // names.
    const std::string written = BuildNodeSQL(object.GetDatabase(), context.SQLBuilderServer());
    // All three views are needed, as FieldsSQL joins them; the first refusal ends the test.
    auto viewsReadable = [&](const std::string& prefix) {
        for (const char* view : {"INFORMATION_SCHEMA.COLUMNS", "INFORMATION_SCHEMA.TABLE_CONSTRAINTS",
                                 "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE"})
            if (!context.CanSelectFrom(prefix + view)) return false;
        return true;
    };
    std::string prefix = written.empty() ? std::string() : written + ".";
    // The views of the named database are tried first, then the unqualified ones. Clearing
    // `prefix` before the second test also makes FieldsSQL use the views that were just tested and
    // drop the catalog condition. If both fail, the object's fields are left as they were.
    if (prefix.empty() || !viewsReadable(prefix)) {
        prefix.clear();
        if (!viewsReadable(prefix)) return;
    }
    TvtMetadataFieldsFetcherFromQuery f(&context);
    // The column names set below must match the columns and the PRIMARY_KEY alias that FieldsSQL
    // selects; a change there has to be repeated here.
    f.SQL = FieldsSQL(prefix, database, schema, name);
    f.NameFieldName = "COLUMN_NAME";
    f.TypeNameFieldName = "DATA_TYPE";
    f.SizeFieldName = "CHARACTER_MAXIMUM_LENGTH";
    f.PrecisionFieldName = "NUMERIC_PRECISION";
    f.DefaultValueFieldName = "COLUMN_DEFAULT";
    f.NullableFieldName = "IS_NULLABLE";
    f.NullableTrueValues = "YES";
    // The key column's name on the rows of key columns, null on the others.
    f.PrimaryKeyFieldName = "PRIMARY_KEY";
    f.PrimaryKeyFalseValues = TvtVariant::Null();
    f.FetchFields(object.GetFields());
}

void RegisterSQL92SyntaxProvider() {
    // The static's initializer runs once, so repeated calls do not register the dialect again.
    // What is registered is a factory, and each provider it makes starts with UseInformationSchema
    // off.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtSQL92SyntaxProvider",
                                                  [] { return std::make_unique<TvtSQL92SyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
