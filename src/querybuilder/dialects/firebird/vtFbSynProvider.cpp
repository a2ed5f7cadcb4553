/*
 * Ties the Firebird dialect together for the query builder: it creates the scanner and parser,
 * registers the extender classes, answers questions about functions and types, and loads metadata.
 * The server version is the shared state. It can be set by hand or read from the server at the
 * first metadata load, and SetupParser passes it as a number to the parser, whose grammar gates
 * depend on it. Metadata loading tries the Firebird catalog functions first and falls back to the
 * base provider when they decline.
 */
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"

#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/firebird/FBPars.h"
#include "querybuilder/dialects/firebird/FBScan.h"
#include "querybuilder/dialects/firebird/vtFBNodes.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

// The bound is written out, so adding or removing a name means changing the 54 here and in the
// class.
const char* const TvtFirebirdSyntaxProvider::BuiltinFunctions[54] = {
    "Abs",       "ACos",     "ASCII_Char", "ASCII_Val", "ASin",    "ATan",     "ATan2",   "Bin_And",  "Bin_Or",
    "Bin_Shl",   "Bin_Shr",  "Bin_Xor",    "Bit_Length", "Ceil",   "Ceiling",  "Char_Length", "Cos",  "CosH",
    "Cot",       "DateAdd",  "DateDiff",   "Decode",    "Exp",     "Floor",    "Gen_UUID", "Hash",    "Left",
    "Ln",        "Log",      "Log10",      "Lower",     "LPad",    "MaxValue", "MinValue", "Mod",     "Octet_Length",
    "Overlay",   "Pi",       "Position",   "Power",     "Rand",    "Replace",  "Reverse",  "Right",   "Round",
    "RPad",      "Sign",     "Sin",        "SinH",      "SqRt",    "Tan",      "TanH",     "Trim",    "Trunc"};

TvtFirebirdSyntaxProvider::TvtFirebirdSyntaxProvider() {
    // FBParser looks for exactly these extender classes when it stores FIRST/SKIP, PLAN and FOR
    // UPDATE. Without the registration it would find none and drop the clauses.
    RegisterExtender(TSQLSelectStatement::StaticClass(), TFirebirdSQLSelectStatementExtender::StaticClass());
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TFirebirdSQLSubQuerySelectExpressionExtender::StaticClass());
}

void TvtFirebirdSyntaxProvider::SetServerVersion(TvtFirebirdVersion value) {
    // Setting the same version again must not tell listeners of a change.
    if (value == serverVersion_) return;
    serverVersion_ = value;
    NotifyChanged();
}

// Gives the scale the grammar's version gates use. With svFirebird1_5 the number is 15, which
// admits CASE (from 15) but not derived tables (from 20). A value without a case of its own counts
// as 20.
int TvtFirebirdSyntaxProvider::GetVersionNumber() const {
    switch (serverVersion_) {
        case svFirebird1: return 10;
        case svFirebird1_5: return 15;
        case svFirebird2_5: return 25;
        default: return 20;
    }
}

void TvtFirebirdSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    if (const auto* s = dynamic_cast<const TvtFirebirdSyntaxProvider*>(&source)) {
        // Goes through the setter so that a changed version is notified. serverVersionRead_ is not
        // copied here, so having copied a version does not count as having asked the server.
        SetServerVersion(s->serverVersion_);
        AutoCalcServerVersion = s->AutoCalcServerVersion;
    }
}

std::unique_ptr<TvtBaseScanner> TvtFirebirdSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<FBScanner>();
}

std::unique_ptr<TvtBaseParser> TvtFirebirdSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                    TvtBaseSQLContext* context) const {
    return std::make_unique<FBParser>(scanner, context);
}

void TvtFirebirdSyntaxProvider::SetupParser(TvtBaseParser& parser) { parser.VersionNumber = GetVersionNumber(); }

void TvtFirebirdSyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const {
    for (const char* name : BuiltinFunctions) list.AddBuiltinName(name);
}

void TvtFirebirdSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = interbase::ComparisonOperators();
}

// DATEADD gives a value of its date's kind, the last argument (DATEADD(DAY,
// 30, d) and DATEADD(30 DAY TO d) alike).
TvtValueKind TvtFirebirdSyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                             const std::vector<TvtValueKind>& arguments) const {
    // The comparison is exact, so the name must come in upper case; the spelling "DateAdd" of the
    // list above would give Unknown. The test for an empty list guards back(), which needs at
    // least one element.
    return name == "DATEADD" && !arguments.empty() ? arguments.back() : TvtValueKind::Unknown;
}

TvtValueKind TvtFirebirdSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool duration) const {
    return interbase::DateArithmeticKind(date, duration);
}

bool TvtFirebirdSyntaxProvider::IsServerKeyword(const std::string& text) const {
    return interbase::IsReservedWord(text);
}

int TvtFirebirdSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = FirebirdIsSupportConnectedServer(metadataProvider);
    // kvtServerNoSQL leaves the question to the base class; any other answer stands.
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

std::string TvtFirebirdSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                         const std::string& objectName) const {
    // The condition is false for every row, so the query returns the columns but no data. An empty
    // field list and the object T give "select first 1 * from T a where 0<>0".
    return "select first 1 " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where 0<>0";
}

void TvtFirebirdSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                    const TSQLQualifiedName* database,
                                                    const TvtMetadataFilter* filter) {
    TvtBaseMetadataProvider* metadata = context.GetMetadataProvider();
    // The server is asked at most once per provider. While there is no metadata provider able to
    // execute SQL the flag stays unset, so a later load tries again.
    if (AutoCalcServerVersion && !serverVersionRead_ && metadata && metadata->CanExecSQL()) {
        // Set before the question, so a failed answer is not asked for again. SetServerVersion may
        // also notify listeners during this load, and a load started from there then skips this
        // block.
        serverVersionRead_ = true;
        // Before 2.1 the server does not say: the version set stays.
        const int version = FirebirdGetServerVersion(metadata);
        // Tested from the highest down, so a version takes the nearest known one below it: 21
        // becomes svFirebird2 and 30 becomes svFirebird2_5. Zero or less matches no branch.
        if (version >= 25)
            SetServerVersion(svFirebird2_5);
        else if (version >= 20)
            SetServerVersion(svFirebird2);
        else if (version >= 15)
            SetServerVersion(svFirebird1_5);
        else if (version > 0)
            SetServerVersion(svFirebird1);
    }
    // A false result means the Firebird loader did not do the work. Note that it takes the filter
    // before the database, the reverse of the base method.
    if (!FirebirdLoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtFirebirdSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                      const TSQLQualifiedName* database,
                                                      const TvtMetadataFilter* filter) {
    if (!FirebirdLoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

void TvtFirebirdSyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    interbase::LoadFieldsFromRDBTables(context, object, true);
}

bool TvtFirebirdSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    // Only character types take a length here, so a type name that IsCharacterType does not know
    // counts as one without.
    return !interbase::IsCharacterType(typeName);
}

void RegisterFirebirdSyntaxProvider() {
    // The initialiser of a local static runs once, even with several threads, so repeated calls
    // register the provider a single time. The list gets a factory, and each call of it makes a
    // new provider with its own version state.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtFirebirdSyntaxProvider",
                                                  [] { return std::make_unique<TvtFirebirdSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
