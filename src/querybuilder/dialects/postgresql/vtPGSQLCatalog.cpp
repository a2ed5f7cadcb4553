// The catalog operations of the PostgreSQL dialect: each asks the server's
// own catalog first (vtQBCatalogSQL.h) and hands the request to the base
// provider when that gives no answer; the columns of an object come from
// pg_attribute.

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

// The name as the catalog holds it: a name typed without quotes folded to
// lower case, as the server folds it.
std::string CatalogName(const TastTokenIdentifier& name) {
    return name.GetCaseSensitive() ? name.GetText() : Utf8LowerCase(name.GetText());
}

}  // namespace

int TvtPGSQLSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = PostgreSQLIsSupportConnectedServer(metadataProvider);
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

void TvtPGSQLSyntaxProvider::GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                                            TSQLIdentifiersCollection& list) {
    if (!PostgreSQLGetSchemasList(context, list, database))
        TvtBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TvtPGSQLSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                 const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    if (!PostgreSQLLoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtPGSQLSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                   const TSQLQualifiedName* database,
                                                   const TvtMetadataFilter* filter) {
    if (!PostgreSQLLoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

std::unique_ptr<TSQLQualifiedName> TvtPGSQLSyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    if (std::unique_ptr<TSQLQualifiedName> name = PostgreSQLGetDefaultDatabaseName(context)) return name;
    return TvtBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TvtPGSQLSyntaxProvider::GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!PostgreSQLGetDefaultSchemaNames(context, list)) TvtBaseSyntaxProvider::GetDefaultSchemaNames(context, list);
}

std::string TvtPGSQLSyntaxProvider::StringLiteral(const std::string& text) {
    std::string out = "E'";
    for (char ch : text) {
        out += ch;
        if (ch == '\'' || ch == '\\') out += ch;
    }
    return out + "'";
}

std::string TvtPGSQLSyntaxProvider::FieldsSQL(const std::string& schema, const std::string& object) {
    const std::string name = StringLiteral(object);
    // Without a schema the relation is the one the search path finds first.
    const std::string where =
        schema.empty()
            ? "cl.oid = (select c.oid from pg_class c inner join pg_namespace n on n.oid = c.relnamespace where "
              "c.relname = " + name + " and n.nspname = any (current_schemas(true)) order by "
              "array_position(current_schemas(true), n.nspname) limit 1)"
            : "cl.relname = " + name + " and na.nspname = " + StringLiteral(schema);
    // Sizes: characters of char and varchar (the type modifier counts four
    // more), bits of bit and varbit; numeric keeps precision and scale in
    // the modifier's two halves.
    return "select cl.relname, na.nspname, att.attname, format_type(ty.oid, NULL) as typname, "
           "case when ty.typname in ('bpchar', 'varchar') and att.atttypmod > 4 then att.atttypmod - 4 "
           "when ty.typname in ('bit', 'varbit') and att.atttypmod > 0 then att.atttypmod else 0 end as size, "
           "case when ty.typname = 'numeric' and att.atttypmod > 4 then ((att.atttypmod - 4) >> 16) & 65535 "
           "else 0 end as numprecision, "
           "case when ty.typname = 'numeric' and att.atttypmod > 4 then (att.atttypmod - 4) & 65535 "
           "else 0 end as numscale, "
           "not att.attnotnull as nullable, pg_catalog.pg_get_expr(def.adbin, def.adrelid) as defval, "
           "exists (select 1 from pg_constraint where conrelid = att.attrelid and contype = 'f' and att.attnum = "
           "any (conkey)) as isfk, "
           "exists (select 1 from pg_constraint where conrelid = att.attrelid and contype = 'p' and att.attnum = "
           "any (conkey)) as ispk, "
           "des.description "
           "from pg_attribute att inner join pg_type ty on ty.oid = att.atttypid "
           "inner join pg_namespace tn on tn.oid = ty.typnamespace "
           "inner join pg_class cl on cl.oid = att.attrelid "
           "inner join pg_namespace na on na.oid = cl.relnamespace "
           "left outer join pg_type et on et.oid = ty.typelem "
           "left outer join pg_attrdef def on def.adrelid = att.attrelid and def.adnum = att.attnum "
           "left outer join pg_description des on des.objoid = att.attrelid and des.objsubid = att.attnum "
           "where " + where + " and att.attnum > 0 and not att.attisdropped order by att.attnum";
}

void TvtPGSQLSyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    for (const char* table : {"pg_attribute", "pg_type", "pg_namespace", "pg_class", "pg_attrdef", "pg_description"})
        if (!context.CanSelectFrom(table)) return;
    TvtMetadataFieldsFetcherFromQuery f(&context);
    f.SQL = FieldsSQL(CatalogName(object.GetSchema()), CatalogName(object.GetName()));
    f.NameFieldName = "attname";
    f.TypeNameFieldName = "typname";
    f.SizeFieldName = "size";
    f.PrecisionFieldName = "numprecision";
    f.ScaleFieldName = "numscale";
    f.DefaultValueFieldName = "defval";
    f.DescriptionFieldName = "description";
    // The driver gives a flag as a boolean or as a text: t or f, true or
    // false, 1 or 0.
    const TvtVariant trueValues = TvtVariant::Array({"t", "true", "1"});
    f.NullableFieldName = "nullable";
    f.NullableTrueValues = trueValues;
    f.PrimaryKeyFieldName = "ispk";
    f.PrimaryKeyTrueValues = trueValues;
    f.FetchFields(object.GetFields());
}
