/*
 * Gives the query builder's core its PostgreSQL answers: it makes the scanner and parser, hands
 * the parser its settings, and decides on aggregates, value kinds, token spacing and type lengths.
 * The constructor ties the two extenders to the generic statement and SELECT classes, which gives
 * INTO, LIMIT and OFFSET a place in the tree. ComparisonOperators is the state shared here: Assign
 * copies it between providers, and SetupParser passes it to a parser. The registration function at
 * the end makes the dialect available through the common provider list.
 */
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

#include <cstring>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/dialects/postgresql/PGSQLPars.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "querybuilder/dialects/postgresql/vtPGSQLNodes.h"

// In PostgreSQL ~~ is the operator form of LIKE and ~ matches a regular expression; a leading !
// negates and a trailing * ignores case, so !~~* stands for NOT ILIKE.
TvtPGSQLSyntaxProvider::TvtPGSQLSyntaxProvider()
    : ComparisonOperators{"=", ">", "<", ">=", "<=", "<>", "!=", "~~", "~~*", "!~~", "!~~*", "~", "~*", "!~", "!~*"} {
    SetIdentCaseSens(icsSensitiveLowerCase);
    RegisterExtender(TSQLSubSelectStatement::StaticClass(), TPgSQLSubSelectStatementExtender::StaticClass());
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TPgSQLSubQuerySelectExpressionExtender::StaticClass());
}

void TvtPGSQLSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    // A provider of another dialect has no such list, so the current one stays.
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
    // A parser of another class is left as it is. Settings changed on the provider later need
    // another call to reach the parser.
    if (auto* pg = dynamic_cast<PGSQLParser*>(&parser)) {
        pg->SetComparisonOperators(ComparisonOperators);
        pg->DenyInto = GetDenyIntoClause();
    }
}

void TvtPGSQLSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    // Cleared first, so that names already in the caller's list do not mix with this dialect's.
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

bool TvtPGSQLSyntaxProvider::IsServerKeyword(const std::string& text) const { return pgsql::IsReservedWord(text); }

// date_trunc, to_timestamp and now give a timestamp, make_date and to_date
// a date.
TvtValueKind TvtPGSQLSyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                         const std::vector<TvtValueKind>&) const {
    // The comparison is exact, so the name must come in upper case: NOW gives a timestamp, now
    // would give Unknown.
    if (name == "DATE_TRUNC" || name == "TO_TIMESTAMP" || name == "NOW") return TvtValueKind::DateTime;
    if (name == "MAKE_DATE" || name == "TO_DATE") return TvtValueKind::Date;
    return TvtValueKind::Unknown;
}

// A date plus a number of days is a date, plus an interval a timestamp; a
// timestamp takes only an interval.
TvtValueKind TvtPGSQLSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool duration) const {
    // A time plus an interval stays a time. Without an interval only a date has a result: date + 7
    // is a date, while a time or timestamp + 7 is Unknown.
    if (duration) return date == TvtValueKind::Time ? date : TvtValueKind::DateTime;
    return date == TvtValueKind::Date ? date : TvtValueKind::Unknown;
}

// Operator characters run together (a ! ! is not a !!, ? &= not ?&=); a '.'
// and digits make a number (. 4 is not .4); u& opens a Unicode string (U &
// is not U&).
bool TvtPGSQLSyntaxProvider::ReadsAsOneToken(const std::string& before, const std::string& after) const {
    if (before.empty() || after.empty()) return false;
    // strchr also finds the terminating zero of the string, so a zero character has to be ruled
    // out first.
    const auto isOperator = [](char c) { return c != 0 && std::strchr(pgsql::OperatorChars, c) != nullptr; };
    // Only the two characters that meet count: - before -1 would become --1, the start of a
    // comment.
    if (isOperator(before.back()) && isOperator(after.front())) return true;
    if (before.back() == '.' && after.front() >= '0' && after.front() <= '9') return true;
    // The whole text before must be the single letter; a name that merely ends in u, such as menu,
    // can stand next to &.
    return (before == "u" || before == "U") && after.front() == '&';
}

std::string TvtPGSQLSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                      const std::string& objectName) const {
    // The condition is false for every row, so the query yields the column list but no data. An
    // empty field list and the object t give: select * from t a where 0<>0 limit 1.
    return "select " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where 0<>0 limit 1";
}

bool TvtPGSQLSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    // The listed character and bit types answer false; any other name, numeric included, answers
    // true.
    for (const char* t : {"char", "character", "varchar", "character varying", "bit", "varbit", "bit varying"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

void RegisterPGSQLSyntaxProvider() {
    // A static local is initialised once, on the first call, even with several threads; later
    // calls register nothing. The lambda returns a value only to have something to initialise it
    // with.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtPGSQLSyntaxProvider",
                                                  [] { return std::make_unique<TvtPGSQLSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
