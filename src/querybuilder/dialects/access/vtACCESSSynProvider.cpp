/*
 * Tells the query builder how Access SQL is read and written. The constructor ties the Access
 * extenders to SELECT and column nodes. NewScanner and NewParser make the reading pair, and
 * SetupParser hands a parser the Jet version and whether INTO is denied. Other methods answer
 * questions about aggregates, literals, operators, name quoting and date kinds.
 * RegisterMSAccessSyntaxProvider puts a factory for the class into the registry.
 */
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/dialects/access/ACCESSPars.h"
#include "querybuilder/dialects/access/ACCESSScan.h"
#include "querybuilder/dialects/access/vtACCESSNodes.h"

TvtMSAccessSyntaxProvider::TvtMSAccessSyntaxProvider() {
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TAccessSubQuerySelectExpressionExtender::StaticClass());
    RegisterExtender(TSQLObjectColumn::StaticClass(), TAccessObjectColumnExtender::StaticClass());
}

void TvtMSAccessSyntaxProvider::SetServerVersion(TvtQBServerVersionMSAccess value) {
    serverVersion_ = value;
    NotifyChanged();
}

void TvtMSAccessSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    // A provider of another dialect gives only the base's settings: the cast yields null and the
    // Access fields stay as they are.
    if (const auto* s = dynamic_cast<const TvtMSAccessSyntaxProvider*>(&source)) {
        SetServerVersion(s->serverVersion_);
        LoadQueriesWithParameters = s->LoadQueriesWithParameters;
        LoadLinkedTables = s->LoadLinkedTables;
    }
}

std::unique_ptr<TvtBaseScanner> TvtMSAccessSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<ACCESSScanner>();
}

std::unique_ptr<TvtBaseParser> TvtMSAccessSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                    TvtBaseSQLContext* context) const {
    return std::make_unique<ACCESSParser>(scanner, context);
}

void TvtMSAccessSyntaxProvider::SetupParser(TvtBaseParser& parser) {
    parser.VersionNumber = GetVersionNumber();
    // A parser of another class still gets the version number, but no INTO rule.
    if (auto* p = dynamic_cast<ACCESSParser*>(&parser)) p->DenyInto = GetDenyIntoClause();
}

void TvtMSAccessSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    list.AddBuiltinName("Count");
}

void TvtMSAccessSyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Count", "Avg", "Max", "Min", "Sum"}) list.AddBuiltinName(n);
}

void TvtMSAccessSyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const { list.Clear(); }

// Dates and times between # signs, Jet's own literal.
std::string TvtMSAccessSyntaxProvider::GetValueLiteral(TvtValueLiteral kind, const std::string& value) const {
    if (kind == TvtValueLiteral::Date || kind == TvtValueLiteral::Time || kind == TvtValueLiteral::DateTime)
        return "#" + value + "#";
    return TvtBaseSyntaxProvider::GetValueLiteral(kind, value);
}

void TvtMSAccessSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = {"=", "<>", ">", ">=", "<", "<="};
}

bool TvtMSAccessSyntaxProvider::IsServerKeyword(const std::string& text) const { return jetsql::IsReservedWord(text); }

// DateAdd and Now give a date and time, DateSerial, DateValue and Date a
// date.
TvtValueKind TvtMSAccessSyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                             const std::vector<TvtValueKind>&) const {
    // The names are compared as they stand, so they must arrive in upper case: "Now" gives
    // Unknown.
    if (name == "DATEADD" || name == "NOW") return TvtValueKind::DateTime;
    if (name == "DATESERIAL" || name == "DATEVALUE" || name == "DATE") return TvtValueKind::Date;
    return TvtValueKind::Unknown;
}

// A date plus a number of days is a date.
TvtValueKind TvtMSAccessSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool duration) const {
    return duration ? TvtValueKind::Unknown : date;
}

bool TvtMSAccessSyntaxProvider::IsOutsideReference(const TSQLObjectColumn& column) const {
    const auto* ext = dynamic_cast<const TAccessObjectColumnExtender*>(column.GetExtender());
    return ext && ext->Bangs != 0;
}

bool TvtMSAccessSyntaxProvider::AcceptsPlainIdentifier(const std::string& text) const {
    // Order_ID fails and needs brackets, while [Order_ID] passes as already bracketed. Empty text
    // passes too, since it holds no '_'.
    return (!text.empty() && text[0] == '[') || text.find('_') == std::string::npos;
}

int TvtMSAccessSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = AccessIsSupportConnectedServer(metadataProvider);
    // Any answer but kvtServerNoSQL stands; that one means no SQL could run, and the base decides.
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

std::string TvtMSAccessSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                         const std::string& objectName) const {
    // The condition is false for each row, so the result has columns but no data. An empty field
    // list asks for all of them: select top 1 * from Orders a where 0<>0.
    return "select top 1 " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where 0<>0";
}

void RegisterMSAccessSyntaxProvider() {
    // The initialiser of a local static runs once, even with concurrent callers, so repeated calls
    // leave one registration.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtMSAccessSyntaxProvider",
                                                  [] { return std::make_unique<TvtMSAccessSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
