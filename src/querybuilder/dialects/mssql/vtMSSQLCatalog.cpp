// The catalog operations of the SQL Server dialect: each asks the server's
// own catalog first (vtQBCatalogSQL.h) and hands the request to the base
// provider when that gives no answer; the user-defined aggregates and the
// columns of an object come from queries of this dialect.

#include "querybuilder/dialects/mssql/vtMSSQLCatalog.h"

#include <stdexcept>

#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// The text of an N'...' literal: apostrophes doubled.
std::string LiteralText(const std::string& text) {
    // The caller supplies the surrounding N'...'. Doubling keeps an apostrophe in a name from
    // ending the literal: it's becomes it''s. Without it such a name would break the query text.
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        out += ch;
        if (ch == '\'') out += '\'';
    }
    return out;
}

// The search resumes behind the inserted value, so a value that itself contains the token is not
// expanded again and the loop ends. The token must not be empty, as an empty one matches at every
// position and the loop would not finish.
std::string Replaced(std::string text, const std::string& token, const std::string& value) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

// The null test has to come first, since the other two calls go through the pointer. A provider
// that is connected but cannot execute SQL counts as not connected here.
bool Connected(TvtBaseSQLContext& c) {
    TvtBaseMetadataProvider* m = c.GetMetadataProvider();
    return m && m->CanExecSQL() && m->GetConnected();
}

}  // namespace

std::string MSSQLCustomAggregatesSQL(const std::string& prefix) {
    // The placeholder is the four characters "%0:s", so "%0:ssys.objects" is the placeholder
    // followed by "sys.objects". With the prefix "db." it becomes "db.sys.objects", and with an
    // empty prefix plain "sys.objects". The join on is_output = 1 picks the parameter row that
    // describes the return value. LoadCustomAggregates finds SCHEMA_NAME and OBJECT_NAME by these
    // aliases, so they must not be renamed on one side only.
    return Replaced(
        "SELECT u.name AS SCHEMA_NAME, o.name AS OBJECT_NAME, rs.name AS RETURN_TYPE_SCHEMA, rt.name AS RETURN_TYPE, "
        "r.max_length AS RETURN_TYPE_LENGTH, r.precision AS RETURN_TYPE_PRECISION, r.scale AS RETURN_TYPE_SCALE "
        "FROM %0:ssys.objects o INNER JOIN %0:ssys.schemas u ON u.schema_id = o.schema_id "
        "INNER JOIN %0:ssys.parameters r ON (r.object_id = o.object_id) AND (r.is_output = 1) "
        "INNER JOIN %0:ssys.types rt ON r.user_type_id = rt.user_type_id "
        "INNER JOIN %0:ssys.schemas rs ON rs.schema_id = rt.schema_id WHERE o.type = 'AF' ",
        "%0:s", prefix);
}

std::string MSSQLFieldsSQL2005(const std::string& p, const std::string& object, const std::string& schema) {
    // The aliases are what LoadFieldsFromCatalog maps to field properties, so
    // MSSQLFieldsSQLEarlier must return the same names. Length is halved for nchar and nvarchar
    // because max_length counts bytes: nvarchar(50) is stored as 100 and gives 50, while the -1 of
    // nvarchar(max) stays -1. InPrimaryKey comes from outer joins: a column outside the key has no
    // index row, which gives 0, and any key position, say 3, becomes 1 as a bit. SystemType is the
    // built-in type beneath an alias type, or empty if no such row exists.
    return "SELECT clmns.name AS [Name], CAST(ISNULL(cik.index_column_id, 0) AS bit) AS [InPrimaryKey], "
           "CAST(ISNULL((select TOP 1 1 from " +
           p +
           "sys.foreign_key_columns AS colfk where colfk.parent_column_id = clmns.column_id and "
           "colfk.parent_object_id = clmns.object_id), 0) AS bit) AS [IsForeignKey], "
           "usrt.name AS [DataType], "
           "ISNULL(baset.name, N'') AS [SystemType], "
           "CAST(CASE WHEN baset.name IN (N'nchar', N'nvarchar') AND clmns.max_length <> -1 THEN "
           "clmns.max_length/2 ELSE clmns.max_length END AS int) AS [Length], "
           "CAST(clmns.precision AS int) AS [NumericPrecision], "
           "CAST(clmns.scale AS int) AS [NumericScale], "
           "clmns.is_nullable AS [Nullable], "
           "clmns.is_computed AS [Computed], "
           "CAST(xp.[value] as nvarchar(4000)) as [Description] "
           "FROM " + p + "sys.objects AS tbl "
           "INNER JOIN " + p + "sys.all_columns AS clmns ON clmns.object_id=tbl.object_id "
           "LEFT OUTER JOIN " + p + "sys.indexes AS ik ON ik.object_id = clmns.object_id and 1=ik.is_primary_key "
           "LEFT OUTER JOIN " + p +
           "sys.index_columns AS cik ON cik.index_id = ik.index_id and cik.column_id = clmns.column_id and "
           "cik.object_id = clmns.object_id and 0 = cik.is_included_column "
           "LEFT OUTER JOIN " + p + "sys.types AS usrt ON usrt.user_type_id = clmns.user_type_id "
           "LEFT OUTER JOIN " + p +
           "sys.types AS baset ON baset.user_type_id = clmns.system_type_id and "
           "baset.user_type_id = baset.system_type_id "
           "LEFT OUTER JOIN " + p +
           "sys.extended_properties AS xp ON tbl.object_id=xp.major_id and clmns.column_id=xp.minor_id "
           "WHERE (tbl.name=N'" + LiteralText(object) + "' and SCHEMA_NAME(tbl.schema_id)=N'" + LiteralText(schema) +
           "') "
           "ORDER BY clmns.column_id ASC";
}

std::string MSSQLFieldsSQLEarlier(const std::string& p, const std::string& object, const std::string& schema) {
    // Gives the same aliases as the 2005 query, with a constant Null for Description so that the
    // column can still be found. For character and binary types Length is taken from prec, which
    // counts characters: nvarchar(50) has length 100 but prec 50. In T-SQL, unlike C++, & binds
    // tighter than !=, so the index condition tests the masked bit. Only objects of type U or S
    // are selected, so a view yields no rows.
    return "SELECT clmns.name AS [Name], CAST(ISNULL(cik.colid, 0) AS bit) AS [InPrimaryKey], "
           "CAST(ISNULL((select top 1 1 from dbo.sysforeignkeys AS colfk where colfk.fkey = clmns.colid and "
           "colfk.fkeyid = clmns.id), 0) AS bit) AS [IsForeignKey], usrt.name AS [DataType], "
           "ISNULL(baset.name, N'') AS [SystemType], CAST(CASE WHEN baset.name IN (N'char', N'varchar', "
           "N'binary', N'varbinary', N'nchar', N'nvarchar') THEN clmns.prec ELSE clmns.length END AS int) AS "
           "[Length], CAST(clmns.xprec AS int) AS [NumericPrecision], CAST(clmns.xscale AS int) AS "
           "[NumericScale], CAST(clmns.isnullable AS bit) AS [Nullable], CAST(clmns.iscomputed AS bit) AS "
           "[Computed], Null as [Description] "
           "FROM " + p + "dbo.sysobjects AS tbl "
           "INNER JOIN " + p + "dbo.sysusers AS stbl ON stbl.uid = tbl.uid "
           "INNER JOIN " + p + "dbo.syscolumns AS clmns ON clmns.id=tbl.id "
           "LEFT OUTER JOIN " + p + "dbo.sysindexes AS ik ON ik.id = clmns.id and 0 != ik.status & 0x0800 "
           "LEFT OUTER JOIN " + p +
           "dbo.sysindexkeys AS cik ON cik.indid = ik.indid and cik.colid = clmns.colid and cik.id = clmns.id "
           "LEFT OUTER JOIN " + p + "dbo.systypes AS usrt ON usrt.xusertype = clmns.xusertype "
           "LEFT OUTER JOIN " + p +
           "dbo.systypes AS baset ON baset.xusertype = clmns.xtype and baset.xusertype = baset.xtype "
           "WHERE ((tbl.type='U' or tbl.type='S'))and(tbl.name=N'" + LiteralText(object) + "' and stbl.name=N'" +
           LiteralText(schema) + "') "
           "ORDER BY CAST(clmns.colid AS int) ASC";
}

// ---- the provider's catalog operations

TvtQBServerVersionMSSQL TvtMSSQLSyntaxProvider::DetectServerVersion(TvtBaseMetadataProvider* metadataProvider) {
    // The major version alone decides, so 10 stands for 2008 and 2008 R2 alike. Any other number
    // throws std::logic_error, and LoadMetadataObjects lets that exception pass on to its caller.
    switch (MSSQLGetVersionMajor(metadataProvider)) {
        case 7: return svMSSQL7;
        case 8: return svMSSQL2000;
        case 9: return svMSSQL2005;
        case 10: return svMSSQL2008;
        default: throw std::logic_error("Unknown MS SQL Server version");
    }
}

int TvtMSSQLSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    // kvtServerNoSQL is read as "no answer", and only then is the base provider asked. Any other
    // result is final.
    const int answer = MSSQLIsSupportConnectedServer(metadataProvider);
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

void TvtMSSQLSyntaxProvider::GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) {
    // The catalog helper returns false when it gives no answer, and the base provider then fills
    // the same list.
    if (!MSSQLGetDatabasesList(context, list)) TvtBaseSyntaxProvider::GetDatabasesList(context, list);
}

void TvtMSSQLSyntaxProvider::GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                                            TSQLIdentifiersCollection& list) {
    // The helper takes the list before the database and the base method takes it after, so the
    // arguments cannot simply be copied from one call to the other.
    if (!MSSQLGetSchemasList(context, list, database)) TvtBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TvtMSSQLSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                 const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    // An automatic version is settled before loading, because LoadFieldsFromCatalog later picks
    // its queries by serverVersion_. Without a metadata provider there is nothing to ask, and 2008
    // is assumed.
    if (serverVersion_ == svMSSQLAuto) {
        TvtBaseMetadataProvider* m = context.GetMetadataProvider();
        SetServerVersion(m ? DetectServerVersion(m) : svMSSQL2008);
    }
    if (!MSSQLLoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtMSSQLSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                   const TSQLQualifiedName* database,
                                                   const TvtMetadataFilter* filter) {
    // As with the objects, filter and database change places between the helper and the base
    // method.
    if (!MSSQLLoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

std::unique_ptr<TSQLQualifiedName> TvtMSSQLSyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    std::unique_ptr<TSQLQualifiedName> name = MSSQLGetDefaultDatabaseName(context);
    // An empty name counts as no answer, just like false from the list helpers.
    if (!IsQualifiedNameEmpty(name.get())) return name;
    return TvtBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TvtMSSQLSyntaxProvider::GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!MSSQLGetDefaultSchemaNames(context, list)) TvtBaseSyntaxProvider::GetDefaultSchemaNames(context, list);
    // "dbo" is added whichever source filled the list, so unqualified names can be looked up there
    // even when neither source gave a schema. The test before it avoids a second entry.
    if (!list.ContainsText("dbo")) list.AddIdentifierText("dbo");
}

void TvtMSSQLSyntaxProvider::LoadCustomAggregates(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                  const TSQLQualifiedName* database) {
    if (!Connected(context)) return;
    try {
        // The names are built from their parts: a schema or object name with
        // a dot, a blank or a bracket stays one part.
        std::unique_ptr<TSQLQualifiedName> db;
        // A given database is cloned so that both branches leave `db` owning its name, and the
        // caller's object stays untouched.
        if (!IsQualifiedNameEmpty(database))
            db = database->Clone(&context);
        else
            db = GetDefaultDatabaseName(context);
        // With no database name the prefix stays empty, and the query then reads the catalog of
        // the current database.
        const std::string prefix = IsQualifiedNameEmpty(db.get()) ? std::string() : db->GetExpandedText() + ".";
        std::unique_ptr<TDataSet> ds = context.GetMetadataProvider()->OpenQuery(MSSQLCustomAggregatesSQL(prefix));
        if (!ds || !ds->Active()) return;
        // Both fields are looked up once before the loop. If either is missing, nothing is added
        // to the container.
        TField* schemaField = ds->FindField("SCHEMA_NAME");
        TField* objectField = ds->FindField("OBJECT_NAME");
        if (!schemaField || !objectField) return;
        const bool caseSensitive = CatalogNamesCaseSensitive();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            auto name = TastNodeBase::New<TSQLQualifiedName>(&context);
            // The parts go in from the outside inwards: database if known, then schema, then
            // object. The order matters, because IndexOf below compares whole names.
            if (db) name->AppendName(*db);
            name->AddIdentifierPart(schemaField->AsString(), caseSensitive);
            name->AddIdentifierPart(objectField->AsString(), caseSensitive);
            // The check keeps a repeated load of the same database from entering an aggregate
            // twice.
            if (container.CustomAggregateFunctions.IndexOf(*name) < 0) container.CustomAggregateFunctions.Add(*name);
        }
    } catch (const std::exception&) {
        // Servers before 2005 have no sys.objects; the names read so far stay.
    }
}

void TvtMSSQLSyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    if (!Connected(context)) return;
    // The names are written without quotes because the queries compare them as text with tbl.name.
    // A bracketed [My Table] would never equal the stored My Table.
    const std::string objectName = BuildNodeSQL(object.GetName(), context.SQLBuilderServerNoQuotes());
    const std::string schemaName = BuildNodeSQL(object.GetSchema(), context.SQLBuilderServerNoQuotes());
    const std::string prefix =
        IsQualifiedNameEmpty(&object.GetDatabase()) ? std::string() : object.GetDatabase().GetExpandedText() + ".";

    // Any version other than these two, including one still set to svMSSQLAuto, goes to the system
    // tables.
    const bool catalogViews = serverVersion_ == svMSSQL2005 || serverVersion_ == svMSSQL2008;
    // Tests the tables under the same database prefix that the query will use, and stops at the
    // first one that cannot be read.
    auto all = [&](std::initializer_list<const char*> tables) {
        for (const char* t : tables)
            if (!context.CanSelectFrom(prefix + t)) return false;
        return true;
    };
    if (!(catalogViews && all({"sys.tables", "sys.indexes", "sys.index_columns", "sys.types"})) &&
        !all({"dbo.sysobjects", "dbo.syscolumns", "dbo.sysindexes", "dbo.sysindexkeys", "dbo.systypes"}))
        return;

    TvtMetadataFieldsFetcherFromQuery f(&context);
    // Either query can feed the one mapping below, since both return the same column aliases.
    f.SQL = catalogViews ? MSSQLFieldsSQL2005(prefix, objectName, schemaName)
                         : MSSQLFieldsSQLEarlier(prefix, objectName, schemaName);
    f.NameFieldName = "Name";
    f.PrimaryKeyFieldName = "InPrimaryKey";
    f.NullableFieldName = "Nullable";
    f.ReadOnlyFieldName = "Computed";
    // The type name is taken from SystemType rather than DataType, so a column declared with an
    // alias type is reported under its built-in type.
    f.TypeNameFieldName = "SystemType";
    f.SizeFieldName = "Length";
    f.PrecisionFieldName = "NumericPrecision";
    f.LongDescriptionFieldName = "Description";
    // The flag columns are cast to bit in the queries or are bit in the catalog, so 1 is the value
    // that means true.
    f.PrimaryKeyTrueValues = TvtVariant(1);
    f.NullableTrueValues = TvtVariant(1);
    f.ReadOnlyTrueValues = TvtVariant(1);

    // A query that fails part way leaves the fields as they were.
    TvtMetadataFieldsList& fields = object.GetFields();
    // The count marks where new fields begin. With 4 fields before and 3 fetched before a failure,
    // the handler deletes indexes 6, 5 and 4. Going from the end keeps the remaining indexes valid
    // and never touches the first 4.
    const int before = fields.GetCount();
    try {
        f.FetchFields(fields);
    } catch (...) {
        while (fields.GetCount() > before) fields.Delete(fields.GetCount() - 1);
        // The error goes on to the caller after the clean-up, unlike in LoadCustomAggregates,
        // which ends quietly on a std::exception.
        throw;
    }
}
