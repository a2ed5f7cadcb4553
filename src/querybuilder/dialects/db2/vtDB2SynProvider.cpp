/*
 * Plugs DB2 into the query builder: it attaches the DB2 extenders to the generic node classes,
 * creates the scanner and parser, and answers questions about names, functions and types. Catalog
 * requests go to a DB2 helper first and to the base class when the helper reports no answer.
 * Columns take another path: LoadFieldsFromCatalog brings names to their stored form, FieldsSQL
 * builds the query, and a fetcher maps its result columns to field properties.
 * RegisterDB2SyntaxProvider has to run before the dialect can be found in the providers list.
 */
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"

#include <unordered_set>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/db2/DB2Pars.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "querybuilder/dialects/db2/vtDB2Nodes.h"

// Pairs each generic class with the extender that holds its DB2 clauses. The pairs must match what
// the extenders expect: the one for table functions throws on a node that is not a
// TSQLFromFunction.
TvtDB2SyntaxProvider::TvtDB2SyntaxProvider() {
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TDB2SubQuerySelectExpressionExtender::StaticClass());
    RegisterExtender(TSQLSelectStatement::StaticClass(), TDB2SQLSelectStatementExtender::StaticClass());
    RegisterExtender(TSQLFromObject::StaticClass(), TDB2SQLFromObjectExtender::StaticClass());
    RegisterExtender(TSQLFromQuery::StaticClass(), TDB2SQLFromQueryExtender::StaticClass());
    RegisterExtender(TSQLFromFunction::StaticClass(), TDB2SQLFromFunctionExtender::StaticClass());
}

std::unique_ptr<TvtBaseScanner> TvtDB2SyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<DB2Scanner>();
}

std::unique_ptr<TvtBaseParser> TvtDB2SyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                               TvtBaseSQLContext* context) const {
    return std::make_unique<DB2Parser>(scanner, context);
}

void TvtDB2SyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    // Cleared first, so the caller ends up with these names alone, whatever the list held before.
    list.Clear();
    list.AddBuiltinName("Count");
    list.AddBuiltinName("Count_Big");
}

void TvtDB2SyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const { list.Clear(); }

// DATE gives a date, TIMESTAMP a date and time.
TvtValueKind TvtDB2SyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                        const std::vector<TvtValueKind>&) const {
    // The comparison is exact, so the name has to arrive in upper case: "DATE" gives Date, but
    // "date" falls through to Unknown. Argument kinds play no part.
    if (name == "DATE") return TvtValueKind::Date;
    return name == "TIMESTAMP" ? TvtValueKind::DateTime : TvtValueKind::Unknown;
}

void TvtDB2SyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Avg", "Count", "Count_Big", "Grouping", "Max", "Min", "StdDev", "Sum", "Var", "Variance"})
        list.AddBuiltinName(n);
}

void TvtDB2SyntaxProvider::GetSetOperators(std::vector<std::string>& list) const {
    // The base operators stay at the front of the list and the DB2 ones are appended to them.
    TvtBaseSyntaxProvider::GetSetOperators(list);
    for (const char* op : {"Except", "Except All", "Intersect", "Intersect All"}) list.push_back(op);
}

bool TvtDB2SyntaxProvider::IsServerKeyword(const std::string& text) const { return db2::IsReservedWord(text); }

bool TvtDB2SyntaxProvider::AcceptsPlainIdentifier(const std::string& text) const {
    // The words that begin another reading where a name could stand: the
    // select mode, constants and registers, CASE, the FROM
    // prefixes, and the words that begin or join clauses and predicates.
    static const std::unordered_set<std::string> words = {
        "all", "distinct", "null", "user", "current", "current_date", "current_path", "current_schema",
        "current_server", "current_time", "current_timestamp", "current_timezone", "current_user", "session_user",
        "system_user", "client", "case", "table", "lateral", "only", "outer", "select",
        "from", "where", "group", "having", "order", "union", "except", "intersect", "fetch", "for", "optimize",
        "with", "on", "join", "inner", "left", "right", "full", "cross", "as", "and", "or", "not", "is", "in",
        "like", "between", "escape", "exists", "when", "then", "else", "end", "nulls", "over", "values",
        "tablesample", "any", "some", "concat"};
    // The set holds lower-case words and the text is lowered before the lookup, so "Distinct" is
    // found and refused as a plain name. An entry added with a capital letter would never match.
    return words.count(Utf8LowerCase(text)) == 0;
}

std::string TvtDB2SyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                    const std::string& objectName) const {
    // The suffix starts with a blank because it is joined directly to the end of the base query.
    return TvtBaseSyntaxProvider::GetFieldsQuerySQL(fieldList, objectName) + " fetch first row only";
}

bool TvtDB2SyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    // Case does not matter: "VarChar" matches and returns false, so its length counts, while
    // "INTEGER" reaches the end and returns true.
    for (const char* t : {"char", "character", "varchar", "graphic", "vargraphic"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

// ---- catalog operations

int TvtDB2SyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = DB2IsSupportConnectedServer(metadataProvider);
    // kvtServerNoSQL is the one answer that passes the question to the base; other values are
    // returned unchanged.
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

void TvtDB2SyntaxProvider::GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                                          TSQLIdentifiersCollection& list) {
    if (!DB2GetSchemasList(context, list, database)) TvtBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TvtDB2SyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    // The helper takes the filter before the database and the base takes them the other way round.
    // The same holds for the relations below.
    if (!DB2LoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtDB2SyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                 const TSQLQualifiedName* database,
                                                 const TvtMetadataFilter* filter) {
    if (!DB2LoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

// Joins two selects over the same columns. Types outside SYSIBM come out quoted with their schema,
// such as "APP"."MONEY"; those in SYSIBM come out as the bare name, such as INTEGER. The
// conditions on typeschema exclude each other, so a column appears in one half at most, and the
// final ORDER BY puts the merged rows back in column order.
std::string TvtDB2SyntaxProvider::FieldsSQL(const std::string& schema, const std::string& object) {
    // This text stops in the middle of a condition, after rtrim(typeschema); each select completes
    // it with its own comparison to SYSIBM. The trim removes padding blanks that would otherwise
    // end up inside the quoted type name. An empty schema becomes the register current schema,
    // which must stay unquoted to be read as a register.
    const std::string where = " from sysibm.syscolumns where tbcreator = " +
                              (schema.empty() ? std::string("current schema") : QuotedStr(schema)) +
                              " and tbname = " + QuotedStr(object) + " and hidden <> 'S' and rtrim(typeschema) ";
    // DEFAULT is in double quotes so that it is read as a column name and not as the keyword.
    const std::string rest = ", length, scale, \"DEFAULT\", nulls, keyseq, identity, generated, remarks";
    return "select colno, name, '\"' concat rtrim(typeschema) concat '\".\"' concat typename concat '\"' as coltype" +
           rest + where + "<> 'SYSIBM' union select colno, name, typename as coltype" + rest + where +
           "= 'SYSIBM' order by colno for fetch only";
}

namespace {

// A name as DB2's catalog stores it: unquoted names in upper case.
std::string CatalogName(const TastTokenIdentifier& name) {
    return name.GetCaseSensitive() ? name.GetText() : Utf8UpperCase(name.GetText());
}

}  // namespace

void TvtDB2SyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    // Without read access the object's fields are left as they were and no query is run.
    if (!context.CanSelectFrom("sysibm.syscolumns")) return;
    TvtMetadataFieldsFetcherFromQuery f(&context);
    // An empty schema name is still empty after CatalogName, which makes FieldsSQL use the current
    // schema.
    f.SQL = FieldsSQL(CatalogName(object.GetSchema()), CatalogName(object.GetName()));
    // The result columns are named in upper case because DB2 folds unquoted names, so the alias
    // coltype comes back as COLTYPE. A column renamed in FieldsSQL must be renamed here too.
    f.NameFieldName = "NAME";
    f.TypeNameFieldName = "COLTYPE";
    f.SizeFieldName = "LENGTH";
    f.ScaleFieldName = "SCALE";
    f.DefaultValueFieldName = "DEFAULT";
    f.NullableFieldName = "NULLS";
    f.NullableTrueValues = TvtVariant(std::string("Y"));
    // The key sequence on key columns, null on the others.
    f.PrimaryKeyFieldName = "KEYSEQ";
    // The test is on the false value because the true ones vary: 1 and 2 both mark key columns,
    // and null alone means the column is outside the key.
    f.PrimaryKeyFalseValues = TvtVariant::Null();
    f.ReadOnlyFieldName = "GENERATED";
    // DB2 stores "A" for a column that is GENERATED ALWAYS, which a statement cannot set to a
    // value of its own.
    f.ReadOnlyTrueValues = TvtVariant(std::string("A"));
    f.LongDescriptionFieldName = "REMARKS";
    f.FetchFields(object.GetFields());
}

std::unique_ptr<TSQLQualifiedName> TvtDB2SyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    // A null result from the helper means it found no name, and the base then decides.
    if (std::unique_ptr<TSQLQualifiedName> name = DB2GetDefaultDatabaseName(context)) return name;
    return TvtBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void TvtDB2SyntaxProvider::GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!DB2GetDefaultSchemaNames(context, list)) TvtBaseSyntaxProvider::GetDefaultSchemaNames(context, list);
}

void RegisterDB2SyntaxProvider() {
    // The initializer of a local static runs a single time, even with concurrent callers, so
    // repeated calls add no second entry. The bool exists just to give it something to initialize.
    static const bool once = [] {
        // The name is the same text that GetClassName returns, so the two have to change together.
        // The factory builds a new provider on each call.
        GetSyntaxProvidersList().RegisterProvider("TvtDB2SyntaxProvider",
                                                  [] { return std::make_unique<TvtDB2SyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
