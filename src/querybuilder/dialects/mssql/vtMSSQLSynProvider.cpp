/*
 * Answers the query builder's questions about SQL Server: which scanner and parser read a text,
 * which extenders go with the generic nodes, which functions and operators exist, how values are
 * written and what kind of value an expression gives. The stored server version is the state
 * behind several answers: it sets the parser's version number, the set operators offered and the
 * old outer join style. The list methods replace what the caller's list held. The extender pairs
 * are registered in the constructor, so they are in place before a parser is made from the
 * provider.
 */
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/dialects/mssql/MSSQLPars.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "querybuilder/dialects/mssql/vtMSSQLNodes.h"

TvtMSSQLSyntaxProvider::TvtMSSQLSyntaxProvider() {
    RegisterExtender(TSQLExpressionItem::StaticClass(), TMSSQLExpressionItemExtender::StaticClass());
    // The query properties model casts the extenders of a SELECT and of its GROUP BY list to the
    // classes paired here and in the next line. Without these pairs it would find no place for
    // TOP, INTO or the grouping options and would refuse to set them.
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(), TMSSQLSubQuerySelectExpressionExtender::StaticClass());
    RegisterExtender(TSQLGroupByList::StaticClass(), TMSSQLGroupByListExtender::StaticClass());
    RegisterExtender(TSQLSelectStatement::StaticClass(), TMSSQLSelectStatementExtender::StaticClass());
    RegisterExtender(TSQLFromSource::StaticClass(), TMSSQLFromSourceExtender::StaticClass());
    SetIdentCaseSens(icsNonSensitive);
}

void TvtMSSQLSyntaxProvider::SetServerVersion(TvtQBServerVersionMSSQL value) {
    // Setting the version already held must not notify. When it does change, the new value is
    // stored before NotifyChanged, so whoever asks during the notification gets the new version.
    if (value == serverVersion_) return;
    serverVersion_ = value;
    NotifyChanged();
}

// The numbers are SQL Server's own major versions: 2000 is 8, 2005 is 9, 2008 is 10. svMSSQLAuto
// has no case of its own and falls to the default, so an undetermined server is parsed as 9, like
// 2005.
int TvtMSSQLSyntaxProvider::GetVersionNumber() const {
    switch (serverVersion_) {
        case svMSSQL7: return 7;
        case svMSSQL2000: return 8;
        case svMSSQL2008: return 10;
        default: return 9;
    }
}

void TvtMSSQLSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    // A provider of another dialect has neither value, so the cast gives null and this provider
    // keeps its own version and schema; only the base part is taken over.
    if (const auto* s = dynamic_cast<const TvtMSSQLSyntaxProvider*>(&source)) {
        SetServerVersion(s->serverVersion_);
        DefaultSchema = s->DefaultSchema;
    }
}

std::unique_ptr<TvtBaseScanner> TvtMSSQLSyntaxProvider::NewScanner() const { return TvtBaseScanner::Create<MSSQLScanner>(); }

std::unique_ptr<TvtBaseParser> TvtMSSQLSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                 TvtBaseSQLContext* context) const {
    return std::make_unique<MSSQLParser>(scanner, context);
}

void TvtMSSQLSyntaxProvider::SetupParser(TvtBaseParser& parser) {
    parser.VersionNumber = GetVersionNumber();
    // DenyInto belongs to MSSQLParser, not to the base parser, hence the cast. A parser of another
    // class gets the version number only.
    if (auto* ms = dynamic_cast<MSSQLParser*>(&parser)) ms->DenyInto = GetDenyIntoClause();
}

void TvtMSSQLSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Count", "Count_Big"}) list.AddBuiltinName(n);
}

// Clearing is the whole answer: the list comes back empty, not with entries left from an earlier
// use.
void TvtMSSQLSyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const { list.Clear(); }

void TvtMSSQLSyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Avg", "Count", "Count_Big", "Checksum_Agg", "Max", "Min", "Sum", "StDev", "StDevP", "Var",
                          "VarP"})
        list.AddBuiltinName(n);
}

const std::vector<std::string>& TvtMSSQLSyntaxProvider::BuiltinFunctionNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::string> names = {
        "Rank", "Dense_Rank", "NTile", "Row_Number", "DateAdd", "DateDiff", "DateName", "DatePart", "Day", "GetDate",
        "GetUTCDate", "Month", "Year", "Abs", "Degrees", "Rand", "ACos", "Exp", "Round", "ASin", "Floor", "Sign",
        "ATan", "Log", "Sin", "ATn2", "Log10", "SqRt", "Ceiling", "Pi", "Square", "Cos", "Power", "Tan", "Cot",
        "Radians", "Col_Length", "FullTextCatalogProperty", "Col_Name", "FullTextServiceProperty", "ColumnProperty",
        "Index_Col", "DatabaseProperty", "IndexKey_Property", "DatabasePropertyEx", "IndexProperty", "Db_Id",
        "Object_Id", "Db_Name", "Object_Name", "File_Id", "ObjectProperty", "File_IdEx", "ObjectPropertyEx",
        "File_Name", "SQL_Variant_Property", "FileGroup_Id", "Type_Id", "FileGroup_Name", "Type_Name",
        "FileGroupProperty", "TypeProperty", "FileProperty", "Has_Perms_By_Name", "Is_Member", "Is_SrvRoleMember",
        "Permissions", "Schema_Id", "Schema_Name", "SUser_Id", "SUser_SId", "SUser_SName", "SUser_Name", "User_Id",
        "User_Name", "ASCII", "NChar", "SoundEx", "Char", "PatIndex", "Space", "CharIndex", "QuoteName", "Str",
        "Difference", "Replace", "Stuff", "Left", "Replicate", "SubString", "Len", "Reverse", "Unicode", "Lower",
        "Right", "Upper", "LTrim", "RTrim", "App_Name", "Cast", "Convert", "Coalesce", "CollationProperty",
        "Columns_Updated", "DataLength", "Error_Line", "Error_Message", "Error_Number", "Error_Procedure",
        "Error_Severity", "Error_State", "FormatMessage", "GetANSINull", "Host_Id", "Host_Name", "Ident_Current",
        "IdntT_Incr", "Ident_Seed", "Identity", "IsDate", "IsNull", "IsNumeric", "NewId", "NullIf", "ParseName",
        "RowCount_Big", "Scope_Identity", "ServerProperty", "sessionProperty", "Stats_Date", "Update", "User_Name",
        "XAct_State", "Patindex", "TextValid", "TextPtr"};
    return names;
}

void TvtMSSQLSyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const std::string& n : BuiltinFunctionNames()) list.AddBuiltinName(n);
}

void TvtMSSQLSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = {"=", "<", "<=", ">", ">=", "<>", "!=", "!>", "!<"};
}

bool TvtMSSQLSyntaxProvider::IsServerKeyword(const std::string& text) const { return mssql::IsReservedWord(text); }

void TvtMSSQLSyntaxProvider::GetSetOperators(std::vector<std::string>& list) const {
    TvtBaseSyntaxProvider::GetSetOperators(list);
    // EXCEPT and INTERSECT came with SQL Server 2005. The older versions, and svMSSQLAuto until a
    // version is set, keep the base list.
    if (serverVersion_ == svMSSQL2005 || serverVersion_ == svMSSQL2008) {
        list.push_back("Except");
        list.push_back("Intersect");
    }
}

// Texts of nchar and nvarchar columns as N'...', which keeps every
// character; dates and times as ISO 8601 with the T, which SQL Server reads
// the same under every language and date format.
std::string TvtMSSQLSyntaxProvider::GetValueLiteral(TvtValueLiteral kind, const std::string& value) const {
    if (kind == TvtValueLiteral::NationalText) return "N" + TvtBaseSyntaxProvider::GetValueLiteral(kind, value);
    if (kind == TvtValueLiteral::DateTime) {
        std::string iso = value;
        // Only the first blank is replaced, the one between date and time: 2024-03-05 14:30:00
        // becomes 2024-03-05T14:30:00. A value without a blank, such as a date alone, passes
        // unchanged.
        if (const size_t blank = iso.find(' '); blank != std::string::npos) iso[blank] = 'T';
        return TvtBaseSyntaxProvider::GetValueLiteral(kind, iso);
    }
    return TvtBaseSyntaxProvider::GetValueLiteral(kind, value);
}

// DATEADD gives a value of its date's type; EOMONTH and DATEFROMPARTS a
// date, GETDATE and its kin a date and time.
TvtValueKind TvtMSSQLSyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                          const std::vector<TvtValueKind>& arguments) const {
    // Names are compared exactly, so they must arrive in upper case. In DATEADD(day, 1, d) the
    // kind is that of d, the third argument; with another number of arguments the call falls
    // through to Unknown, which also protects the index.
    if (name == "DATEADD" && arguments.size() == 3) return arguments[2];
    if (name == "EOMONTH" || name == "DATEFROMPARTS") return TvtValueKind::Date;
    if (name == "GETDATE" || name == "GETUTCDATE" || name == "SYSDATETIME" || name == "DATETIMEFROMPARTS")
        return TvtValueKind::DateTime;
    return TvtValueKind::Unknown;
}

// A datetime plus a number of days is a datetime; the newer date types take
// no number.
TvtValueKind TvtMSSQLSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool duration) const {
    // Only a DateTime moved by a plain number keeps its kind. A Date, or a move by a duration,
    // gives Unknown.
    return !duration && date == TvtValueKind::DateTime ? date : TvtValueKind::Unknown;
}

// SQL Server's true-or-false type is bit, whatever an alias type calls it;
// its timestamp (rowversion) is eight bytes, no date.
TvtValueKind TvtMSSQLSyntaxProvider::GetValueKind(TFieldType type, const std::string& typeName) const {
    if (type == ftBoolean) return TvtValueKind::Bit;
    const std::string name = BaseTypeName(typeName);
    // Both tests are needed: ftTimeStamp alone may also stand for a real date and time, which goes
    // on to the base answer. The names are compared in lower case, so this relies on BaseTypeName
    // giving them that way.
    if (type == ftTimeStamp && (name == "timestamp" || name == "rowversion")) return TvtValueKind::Binary;
    return TvtBaseSyntaxProvider::GetValueKind(type, typeName);
}

// SQL Server 2005 stopped accepting the *= and =* outer joins at its own compatibility level, so
// the answer is true only for the versions before it and while the version is still automatic.
bool TvtMSSQLSyntaxProvider::WhereOuterJoinMSStyle() const {
    return serverVersion_ == svMSSQLAuto || serverVersion_ == svMSSQL7 || serverVersion_ == svMSSQL2000;
}

std::string TvtMSSQLSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                      const std::string& objectName) const {
    // Gives a result with columns but no rows. An empty field list and dbo.Orders make: select top
    // 0 * from dbo.Orders a where 0<>0. Both texts go in as they are, so names that need brackets
    // must already have them; a field list may use the alias a.
    return "select top 0 " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where 0<>0";
}

bool TvtMSSQLSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    // The list holds the character and binary types that are declared with a length. Every other
    // type answers true, even one with a precision, such as decimal.
    for (const char* t : {"char", "varchar", "nchar", "nvarchar", "binary", "varbinary"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

void RegisterMSSQLSyntaxProvider() {
    // The initializer of a local static runs once, even when threads call at the same time, so
    // repeated calls do not register the provider again. The bool exists only to give the static a
    // value.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtMSSQLSyntaxProvider",
                                                  [] { return std::make_unique<TvtMSSQLSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
