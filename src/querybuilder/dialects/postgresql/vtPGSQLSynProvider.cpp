#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

#include <algorithm>
#include <iterator>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/dialects/postgresql/PGSQLPars.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "querybuilder/dialects/postgresql/vtPGSQLNodes.h"

namespace {

// PostgreSQL 15's reserved, column-name and type-or-function-name keywords
// (pg_get_keywords() with a category other than unreserved), sorted.
const char* const kServerKeywords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "between",
    "bigint", "binary", "bit", "boolean", "both", "case", "cast", "char", "character", "check", "coalesce",
    "collate", "collation", "column", "concurrently", "constraint", "create", "cross", "current_catalog",
    "current_date", "current_role", "current_schema", "current_time", "current_timestamp", "current_user", "dec",
    "decimal", "default", "deferrable", "desc", "distinct", "do", "else", "end", "except", "exists", "extract",
    "false", "fetch", "float", "for", "foreign", "freeze", "from", "full", "grant", "greatest", "group",
    "grouping", "having", "ilike", "in", "initially", "inner", "inout", "int", "integer", "intersect",
    "interval", "into", "is", "isnull", "join", "lateral", "leading", "least", "left", "like", "limit",
    "localtime", "localtimestamp", "national", "natural", "nchar", "none", "normalize", "not", "notnull", "null",
    "nullif", "numeric", "offset", "on", "only", "or", "order", "out", "outer", "overlaps", "overlay", "placing",
    "position", "precision", "primary", "real", "references", "returning", "right", "row", "select",
    "session_user", "setof", "similar", "smallint", "some", "substring", "symmetric", "table", "tablesample",
    "then", "time", "timestamp", "to", "trailing", "treat", "trim", "true", "union", "unique", "user", "using",
    "values", "varchar", "variadic", "verbose", "when", "where", "window", "with", "xmlattributes", "xmlconcat",
    "xmlelement", "xmlexists", "xmlforest", "xmlnamespaces", "xmlparse", "xmlpi", "xmlroot", "xmlserialize",
    "xmltable"};

}  // namespace

TvtPGSQLSyntaxProvider::TvtPGSQLSyntaxProvider()
    : ComparisonOperators{"=", ">", "<", ">=", "<=", "<>", "!=", "~~", "~~*", "!~~", "!~~*", "~", "~*", "!~", "!~*"} {
    SetIdentCaseSens(icsSensitiveLowerCase);
    RegisterExtender(TSQLSubSelectStatement::StaticClass(), TPgSQLSubSelectStatementExtender::StaticClass());
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TPgSQLSubQuerySelectExpressionExtender::StaticClass());
}

void TvtPGSQLSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    if (const auto* s = dynamic_cast<const TvtPGSQLSyntaxProvider*>(&source))
        ComparisonOperators = s->ComparisonOperators;
}

std::unique_ptr<TvtBaseScanner> TvtPGSQLSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<PGSQLScanner>();
}

std::unique_ptr<TvtBaseParser> TvtPGSQLSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                 TvtBaseSQLContext* context) const {
    return std::make_unique<PGSQLParser>(scanner, context);
}

void TvtPGSQLSyntaxProvider::SetupParser(TvtBaseParser& parser) {
    if (auto* pg = dynamic_cast<PGSQLParser*>(&parser)) {
        pg->SetComparisonOperators(ComparisonOperators);
        pg->DenyInto = GetDenyIntoClause();
    }
}

void TvtPGSQLSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    list.AddBuiltinName("Count");
}

void TvtPGSQLSyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const { list.Clear(); }

void TvtPGSQLSyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Avg", "Bit_And", "Bit_Or", "Bool_And", "Bool_Or", "Count", "Every", "Max", "Min", "StdDev",
                          "Sum", "Variance"})
        list.AddBuiltinName(n);
}

void TvtPGSQLSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = ComparisonOperators;
}

bool TvtPGSQLSyntaxProvider::IsServerKeyword(const std::string& text) const {
    const std::string lower = Utf8LowerCase(text);
    return std::binary_search(std::begin(kServerKeywords), std::end(kServerKeywords), lower,
                              [](const std::string& a, const std::string& b) { return a < b; });
}

std::string TvtPGSQLSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                      const std::string& objectName) const {
    return "select " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where 0<>0 limit 1";
}

bool TvtPGSQLSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    for (const char* t : {"char", "character", "varchar", "character varying", "bit", "varbit", "bit varying"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

void RegisterPGSQLSyntaxProvider() {
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtPGSQLSyntaxProvider",
                                                  [] { return std::make_unique<TvtPGSQLSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
