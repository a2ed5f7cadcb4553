/*
 * Plugs InterBase into the query builder by answering the core's questions through small
 * overrides. Parsing needs a scanner from NewScanner and then an IBParser over it. Loading objects
 * and relations tries the InterBase routines first and falls back to the base class when they
 * return false. Field loading works differently: it probes six system tables, runs a single query
 * over them and maps the query's column aliases onto field properties. RegisterIBSyntaxProvider
 * puts a factory for the class into the global provider list.
 */
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/interbase/IBPars.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/interbase/vtIBNodes.h"

TvtIBSyntaxProvider::TvtIBSyntaxProvider() {
    // InterBase's own parts of a SELECT live in extenders, so both the whole statement and the
    // single select expression are paired with one here.
    RegisterExtender(TSQLSelectStatement::StaticClass(), TIBSQLSelectStatementExtender::StaticClass());
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TIBSQLSubQuerySelectExpressionExtender::StaticClass());
}

std::unique_ptr<TvtBaseScanner> TvtIBSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<IBScanner>();
}

std::unique_ptr<TvtBaseParser> TvtIBSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                              TvtBaseSQLContext* context) const {
    return std::make_unique<IBParser>(scanner, context);
}

void TvtIBSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = interbase::ComparisonOperators();
}

TvtValueKind TvtIBSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool duration) const {
    return interbase::DateArithmeticKind(date, duration);
}

bool TvtIBSyntaxProvider::IsServerKeyword(const std::string& text) const { return interbase::IsReservedWord(text); }

int TvtIBSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = InterbaseIsSupportConnectedServer(metadataProvider);
    // kvtServerNoSQL means that no SQL could be run, which says nothing about the server, so the
    // base class decides. Other answers are returned as they are.
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

void TvtIBSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                              const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    // The InterBase loader takes filter before database, while the base method takes database
    // before filter; keep the swap when changing either call.
    if (!InterbaseLoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtIBSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    if (!InterbaseLoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

// FieldsSQL reads from exactly these tables. A table added to its joins belongs here too, or the
// probe could pass and the query still fail.
const char* const TvtIBSyntaxProvider::FieldQueryTables[6] = {"RDB$RELATION_FIELDS", "RDB$FIELDS",
                                                              "RDB$RELATION_CONSTRAINTS", "RDB$INDICES",
                                                              "RDB$INDEX_SEGMENTS", "RDB$TYPES"};

std::string TvtIBSyntaxProvider::FieldsSQL(const std::string& relationName) {
    // The left joins keep fields outside the primary key, with a null field_pk. The inner join to
    // RDB$TYPES turns the type code into its name and drops a field whose code has no entry there.
    // The aliases are the names given to the fetcher, so both must change together.
    return "Select r.RDB$FIELD_NAME As field_name, tn.RDB$TYPE_NAME As field_type, f.RDB$FIELD_LENGTH As "
           "field_length, f.RDB$FIELD_PRECISION As field_precision, f.RDB$FIELD_SCALE As field_scale, "
           "r.RDB$NULL_FLAG As field_not_null_constraint, r.RDB$DEFAULT_VALUE As field_default_value, "
           "iseg.RDB$FIELD_POSITION As field_pk, r.RDB$DESCRIPTION As field_description From RDB$RELATION_FIELDS r "
           "Left Join RDB$FIELDS f On r.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME Left Join RDB$RELATION_CONSTRAINTS c On "
           "r.RDB$RELATION_NAME = c.RDB$RELATION_NAME And c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' Left Join "
           "RDB$INDICES i On i.RDB$INDEX_NAME = c.RDB$INDEX_NAME Left Join RDB$INDEX_SEGMENTS iseg On "
           "iseg.RDB$INDEX_NAME = i.RDB$INDEX_NAME And r.RDB$FIELD_NAME = iseg.RDB$FIELD_NAME Inner Join RDB$TYPES "
           "tn On tn.RDB$TYPE = f.RDB$FIELD_TYPE And tn.RDB$FIELD_NAME = 'RDB$FIELD_TYPE' Where "
           "r.RDB$RELATION_NAME = " +
           QuotedStr(relationName) + " Order By r.RDB$FIELD_POSITION";
}

void TvtIBSyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    interbase::LoadFieldsFromRDBTables(context, object, false);
}

bool TvtIBSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    return !interbase::IsCharacterType(typeName);
}

namespace interbase {

void LoadFieldsFromRDBTables(TvtBaseSQLContext& context, TvtMetadataObject& object, bool probeFirst) {
    auto probe = [&] {
        for (const char* table : TvtIBSyntaxProvider::FieldQueryTables)
            if (!context.CanSelectFrom(table)) return false;
        return true;
    };
    // The probe stops at the first table that refuses a select, and the object's fields are then
    // left untouched. The two tests on probeFirst exclude each other, so the tables are probed
    // once per call.
    if (probeFirst && !probe()) return;
    // The real name, unquoted: it goes into a string literal.
    const std::string name = BuildNodeSQL(object.GetName(), context.SQLBuilderServerNoQuotes());
    if (!probeFirst && !probe()) return;
    TvtMetadataFieldsFetcherFromQuery f(&context);
    f.SQL = TvtIBSyntaxProvider::FieldsSQL(name);
    f.NameFieldName = "field_name";
    f.TypeNameFieldName = "field_type";
    f.SizeFieldName = "field_length";
    f.PrecisionFieldName = "field_precision";
    // No NOT NULL flag: nullable.
    f.NullableFieldName = "field_not_null_constraint";
    f.NullableTrueValues = TvtVariant::Null();
    // A position in the primary key's index: a key column.
    f.PrimaryKeyFieldName = "field_pk";
    // Null is the one value that means "not a key column", so position 0 still marks a key column.
    f.PrimaryKeyFalseValues = TvtVariant::Null();
    f.LongDescriptionFieldName = "field_description";
    // InterBase pads the CHAR names in its system tables with blanks, which would otherwise end up
    // in the field names.
    f.TrimValues = true;
    f.FetchFields(object.GetFields());
}

std::vector<std::string> ComparisonOperators() { return {"=", "<", ">", "<=", ">=", "!<", "!>", "<>", "!="}; }

// With duration set the result is Unknown; otherwise the kind passed in comes back, so a timestamp
// stays a timestamp.
TvtValueKind DateArithmeticKind(TvtValueKind date, bool duration) { return duration ? TvtValueKind::Unknown : date; }

bool IsCharacterType(const std::string& typeName) {
    // The whole name is compared, so varchar(20) does not match; pass the type name without its
    // length.
    for (const char* t : {"char", "character", "nchar", "national char", "national character", "varchar",
                          "char varying", "character varying"})
        if (Utf8SameText(typeName, t)) return true;
    return false;
}

}  // namespace interbase

void RegisterIBSyntaxProvider() {
    // The initialiser of the static runs once per process, so repeated calls do not register the
    // dialect twice.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtIBSyntaxProvider",
                                                  [] { return std::make_unique<TvtIBSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
