/*
 * Answers the query builder's questions about Oracle: which scanner, parser and node extenders to
 * use, which function names and operators exist, how a value is written as a literal, and how
 * metadata is read from the server. The constructor ties the Oracle extenders to the generic node
 * classes. The chosen server version is the one piece of state; it reaches the parser through
 * SetupParser as a plain number and also filters the aggregate names. Catalog methods try an
 * Oracle helper first and fall back on the base class when it reports no result. Columns take
 * another path: FieldsSQL builds one query, and LoadFieldsFromCatalog maps its result columns onto
 * field properties.
 */
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/oracle/ORACLEPars.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "querybuilder/dialects/oracle/vtOracleNodes.h"

TvtOracleSyntaxProvider::TvtOracleSyntaxProvider() {
    // Each pair names the generic node class first and its extender second. The extender holds the
    // clauses the generic node has no place for, so without its pair a node would have nowhere to
    // keep them.
    RegisterExtender(TSQLFromQuery::StaticClass(), ToraSQLFromQueryExtender::StaticClass());
    RegisterExtender(TSQLFromObject::StaticClass(), ToraSQLFromObjectExtender::StaticClass());
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(), ToraSQLSubQueryExtender::StaticClass());
    RegisterExtender(TSQLSelectStatement::StaticClass(), ToraSQLSelectStatementExtender::StaticClass());
}

void TvtOracleSyntaxProvider::SetServerVersion(TvtQBServerVersionOracle value) {
    // Setting the version it already has returns before NotifyChanged, so contexts are not
    // disturbed for nothing. The new value is stored before the notification, so a listener that
    // asks for the version gets the new one.
    if (value == serverVersion_) return;
    serverVersion_ = value;
    NotifyChanged();
}

int TvtOracleSyntaxProvider::GetVersionNumber() const {
    switch (serverVersion_) {
        case svOracle7: return 7;
        case svOracle8: return 8;
        case svOracle9: return 9;
        // Takes in svOracle10 and svOracle11, so a newly made provider, which starts at
        // svOracle11, reports 10. An enumerator added later would also read as 10 until it gets
        // its own case.
        default: return 10;
    }
}

void TvtOracleSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    // The cast gives null for a provider of another dialect, and the version here then stays as it
    // is. Going through SetServerVersion means contexts hear of the copy only if the version
    // really differs.
    if (const auto* s = dynamic_cast<const TvtOracleSyntaxProvider*>(&source)) SetServerVersion(s->serverVersion_);
}

std::unique_ptr<TvtBaseScanner> TvtOracleSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<ORACLEScanner>();
}

std::unique_ptr<TvtBaseParser> TvtOracleSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                  TvtBaseSQLContext* context) const {
    return std::make_unique<ORACLEParser>(scanner, context);
}

// The parser gets the mapped number, not the enum value, so versions 10 and 11 are parsed by the
// same rules.
void TvtOracleSyntaxProvider::SetupParser(TvtBaseParser& parser) { parser.VersionNumber = GetVersionNumber(); }

void TvtOracleSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    list.AddBuiltinName("Count");
}

// Clearing is the whole answer: names a caller left in the list must not pass for extra
// aggregates.
void TvtOracleSyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const { list.Clear(); }

void TvtOracleSyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const {
    // The names in the server's documented order, each from the version
    // that brought it.
    static const struct {
        const char* Name;
        // The lowest version that offers the name. The test below compares with >=, so the
        // enumerators of TvtQBServerVersionOracle must stay in ascending order.
        TvtQBServerVersionOracle Since;
    } kAggregates[] = {
        {"Avg", svOracle7}, {"Collect", svOracle10}, {"Corr", svOracle7}, {"Count", svOracle7},
        {"Covar_Pop", svOracle7}, {"Covar_Samp", svOracle7}, {"Cume_Dist", svOracle9}, {"Dense_Rank", svOracle9},
        {"First", svOracle9}, {"Group_Id", svOracle9}, {"Grouping", svOracle7}, {"Grouping_Id", svOracle9},
        {"Last", svOracle9}, {"Max", svOracle7}, {"Median", svOracle10}, {"Min", svOracle7},
        {"Percentile_Cont", svOracle9}, {"Percentile_Disc", svOracle9}, {"Percent_Rank", svOracle9},
        {"Rank", svOracle9}, {"Regr_", svOracle7}, {"Stats_Binomial_Test", svOracle10},
        {"Stats_CrossTab", svOracle10}, {"Stats_F_Test", svOracle10}, {"Stats_KS_Test", svOracle10},
        {"Stats_Mode", svOracle10}, {"Stats_MW_Test", svOracle10}, {"Stats_One_Way_Anova", svOracle10},
        {"Stats_T_Test_", svOracle10}, {"Stats_WSR_Test", svOracle10}, {"StdDev", svOracle7},
        {"StdDev_Pop", svOracle7}, {"StdDev_Samp", svOracle7}, {"Sum", svOracle7}, {"Var_Pop", svOracle7},
        {"Var_Samp", svOracle7}, {"Variance", svOracle7}};
    list.Clear();
    // With svOracle9 the list gets Avg and Rank but not Median, which starts at svOracle10. No
    // entry starts at svOracle8, so versions 7 and 8 give the same list.
    for (const auto& a : kAggregates)
        if (serverVersion_ >= a.Since) list.AddBuiltinName(a.Name);
}

const std::vector<std::string>& TvtOracleSyntaxProvider::BuiltinFunctionNames() {
    // Some names stand twice, as the server's reference lists them under two headings.
    static const std::vector<std::string> names = {
        "Abs", "ACos", "ASin", "ATan", "ATan2", "BitAnd", "Ceil", "Cos", "CosH", "Exp", "Floor", "Ln", "Log",
        "Mod", "NanVl", "Power", "Remainder", "Round", "Sign", "Sin", "SinH", "SqRt", "Tan", "TanH", "Trunc",
        "Width_Bucket", "Chr", "Concat", "InitCap", "Lower", "LPad", "LTrim", "NLS_InitCap", "NLS_Lower",
        "NLSSort", "NLS_Upper", "RegExp_Replace", "RegExp_SubStr", "Replace", "RPad", "RTrim", "SoundEx",
        "SubStr", "Translate", "Treat", "Trim", "Upper", "NLS_Charset_Decl_Len", "NLS_Charset_Id",
        "NLS_Charset_Name", "ASCII", "Instr", "Length", "RegExp_Instr", "Add_Months", "Current_Timestamp",
        "DbTimeZone", "Extract", "From_TZ", "Last_Day", "LocalTimestamp", "Months_Between", "New_Time",
        "Next_Day", "NumToDSInterval", "NumToYMInterval", "Round", "SessionTimeZone", "Sys_Extract_UTC",
        "SysDate", "SysTimestamp", "To_Char", "To_Timestamp", "To_Timestamp_TZ", "To_DSInterval",
        "To_YMInterval", "Trunc", "TZ_Offset", "Greatest", "Least", "ASCIIStr", "Bin_To_Num", "Cast",
        "CharToRowId", "Compose", "Convert", "Decompose", "HexToRaw", "NumToDSInterval", "NumToYMInterval",
        "RawToHex", "RawToNHex", "RowIdToChar", "RowIdToNChar", "SCN_To_Timestamp", "Timestamp_To_SCN",
        "To_Binary_Double", "To_Binary_Float", "To_Char", "To_CLOB", "To_Date", "To_DSInterval", "To_LOB",
        "To_Multi_Byte", "To_NChar", "To_NCLOB", "To_Number", "To_DSInterval", "To_Single_Byte", "To_Timestamp",
        "To_Timestamp_TZ", "To_YMInterval", "UniStr", "BFileName", "Empty_BLOB", "Empty_CLOB", "Cardinality",
        "Collect", "PowerMultiSet", "PowerMultiSet_By_Cardinality", "SET", "Sys_Connect_By_Path", "Cluster_Id",
        "Cluster_Probability", "Cluster_Set", "Feature_Id", "Feature_Set", "Feature_Value", "Prediction",
        "Prediction_Bounds", "Prediction_Cost", "Prediction_Details", "Prediction_Probability",
        "Prediction_Set", "AppendChildXML", "DeleteXML", "Depth", "Extract", "ExistsNode", "ExtractValue",
        "InsertChildXML", "InsertXMLBefore", "Path", "Sys_DbURIGen", "Sys_XMLAgg", "Sys_XMLGen", "UpdateXML",
        "XMLAgg", "XMLCast", "XMLCData", "XMLColAttVal", "XMLComment", "XMLConcat", "XMLDiff", "XMLElement",
        "XMLExists", "XMLForest", "XMLParse", "XMLPatch", "XMLPi", "XMLQuery", "XMLRoot", "XMLSequence",
        "XMLSerialize", "XMLTable", "XMLTransform", "Decode", "Dump", "Ora_Hash", "VSize", "Coalesce", "LnNVL",
        "NullIf", "NVL", "NVL2", "Sys_Context", "Sys_GUID", "Sys_TypeId", "UId", "User", "UserEnv", "Value"};
    // The vector is built on the first call and shared from then on, so the reference stays valid
    // for callers. Unlike the aggregates, these names are not filtered by server version.
    return names;
}

void TvtOracleSyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const std::string& n : BuiltinFunctionNames()) list.AddBuiltinName(n);
}

void TvtOracleSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = {"=", "<", "<=", ">", ">=", "<>", "!=", "!>", "!<"};
}

// The server version plays no part here: a word gets the same answer whichever version is set.
bool TvtOracleSyntaxProvider::IsServerKeyword(const std::string& text) const { return oracle::IsReservedWord(text); }

// TRUNC and ROUND of a date, ADD_MONTHS, LAST_DAY and NEXT_DAY give a value
// of their date's type, TO_DATE a date.
TvtValueKind TvtOracleSyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                           const std::vector<TvtValueKind>& arguments) const {
    // A call without arguments counts as Unknown, which keeps the test below from reading past an
    // empty vector.
    const TvtValueKind first = arguments.empty() ? TvtValueKind::Unknown : arguments[0];
    const bool date = first == TvtValueKind::Date || first == TvtValueKind::DateTime;
    // The comparison is exact, so the name must come in upper case; "Trunc", as
    // BuiltinFunctionNames spells it, would not match. TRUNC of a DateTime gives DateTime, while
    // TRUNC of a number falls through to Unknown, since the same name also serves numeric
    // arguments.
    if (date && (name == "TRUNC" || name == "ROUND" || name == "ADD_MONTHS" || name == "LAST_DAY" || name == "NEXT_DAY"))
        return first;
    return name == "TO_DATE" ? TvtValueKind::Date : TvtValueKind::Unknown;
}

// A date plus a number of days, or an interval, is a date.
TvtValueKind TvtOracleSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool) const { return date; }

// Dates through TO_DATE and TO_TIMESTAMP with their format: a plain string
// would be read in the session's NLS_DATE_FORMAT. Oracle has no TIME type.
std::string TvtOracleSyntaxProvider::GetValueLiteral(TvtValueLiteral kind, const std::string& value) const {
    // The base class writes the literal itself; the cases below only wrap it in a conversion call,
    // and the other kinds return it unchanged.
    const std::string quoted = TvtBaseSyntaxProvider::GetValueLiteral(kind, value);
    switch (kind) {
        case TvtValueLiteral::Date: return "TO_DATE(" + quoted + ", 'YYYY-MM-DD')";
        case TvtValueLiteral::DateTime: {
            const bool fraction = value.find('.') != std::string::npos;
            // The search starts at position 10, just past YYYY-MM-DD, so the hyphens of the date
            // are not taken for the sign of an offset. A value shorter than that simply finds
            // nothing.
            const bool offset = value.find_first_of("+-", 10) != std::string::npos;
            // The format must match the parts present in the value. 2024-05-01 10:20:30 gives
            // TO_TIMESTAMP with YYYY-MM-DD HH24:MI:SS; 2024-05-01 10:20:30.5+02:00 has both a
            // fraction and an offset, so it gives TO_TIMESTAMP_TZ with YYYY-MM-DD
            // HH24:MI:SS.FFTZH:TZM.
            return (offset ? "TO_TIMESTAMP_TZ(" : "TO_TIMESTAMP(") + quoted + ", 'YYYY-MM-DD HH24:MI:SS" +
                   (fraction ? ".FF" : "") + (offset ? "TZH:TZM" : "") + "')";
        }
        default: return quoted;
    }
}

void TvtOracleSyntaxProvider::GetSetOperators(std::vector<std::string>& list) const {
    list = {"Union", "Union All", "Intersect", "Minus"};
}

std::string TvtOracleSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                       const std::string& objectName) const {
    // The condition can't hold, as ROWNUM counts from 1 and 0 equals 0, so the server describes
    // the columns without returning a row. An empty field list asks for all of them. The object
    // name goes in as it is given, so it must already be in the form the server expects.
    return "select " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName +
           " a where rownum<0 and 0<>0";
}

bool TvtOracleSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    // Types outside this list answer true, among them NUMBER, whose precision and scale are not a
    // length in this sense.
    for (const char* t : {"char", "nchar", "varchar", "nvarchar", "varchar2", "nvarchar2", "raw"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

int TvtOracleSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = OracleIsSupportConnectedServer(metadataProvider);
    // kvtServerNoSQL is the helper's way of giving no verdict, and only then is the base class
    // asked; another answer is passed on as it stands.
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

void TvtOracleSyntaxProvider::GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                                             TSQLIdentifiersCollection& list) {
    // A false result means the Oracle catalog gave no list, and the base class then works on the
    // same collection. The helper takes the list before the database, the base method the other
    // way round.
    if (!OracleGetSchemasList(context, list, database)) TvtBaseSyntaxProvider::GetSchemasList(context, database, list);
}

void TvtOracleSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                  const TSQLQualifiedName* database,
                                                  const TvtMetadataFilter* filter) {
    // The helper takes the filter before the database, the reverse of the base method. Both may be
    // pointers to nothing of interest to the compiler when written as nullptr, so keep the order
    // in mind when editing either call.
    if (!OracleLoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtOracleSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                    const TSQLQualifiedName* database,
                                                    const TvtMetadataFilter* filter) {
    if (!OracleLoadMetadataRelations(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

void TvtOracleSyntaxProvider::GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list) {
    if (!OracleGetDefaultSchemaNames(context, list)) TvtBaseSyntaxProvider::GetDefaultSchemaNames(context, list);
}

std::unique_ptr<TastTokenIdentifier> TvtOracleSyntaxProvider::GetPublicSchemaName(TvtBaseSQLContext& context) {
    // The caller owns the returned identifier. LoadFieldsFromCatalog uses it as the owner when an
    // object has no schema.
    return TastTokenIdentifier::CreateWith(&context, false, "PUBLIC");
}

std::string TvtOracleSyntaxProvider::FieldsSQL(const std::string& owner, const std::string& name) {
    // QuotedStr turns both names into string literals; the query below uses each of them three
    // times and must take these forms, not the raw parameters.
    const std::string o = QuotedStr(owner), n = QuotedStr(name);
    // SUB holds the columns of the primary key's index and COM the comments; the (+) joins keep
    // columns that have neither. Oracle sorts nulls last in ascending order, so key columns come
    // first in key order and the rest follow by COLUMN_ID. For columns A, B, C with the key (B, A)
    // the rows are B, A, C. LoadFieldsFromCatalog finds the results by name, so the aliases PK and
    // COMMENTS must stay in step with it.
    return "SELECT C.COLUMN_NAME, C.DATA_TYPE, C.CHAR_LENGTH, C.DATA_PRECISION, C.DATA_SCALE, C.NULLABLE, "
           "C.DATA_DEFAULT, SUB.COLUMN_POSITION PK, COM.COMMENTS COMMENTS FROM ALL_TAB_COLUMNS C, ( SELECT "
           "COLUMN_NAME,COLUMN_POSITION FROM ALL_IND_COLUMNS WHERE (INDEX_OWNER,INDEX_NAME) = (SELECT "
           "OWNER,INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = " +
           o + " AND TABLE_NAME = " + n +
           " AND CONSTRAINT_TYPE = 'P')) SUB, ( SELECT COLUMN_NAME, COMMENTS FROM ALL_COL_COMMENTS WHERE OWNER=" + o +
           " AND TABLE_NAME=" + n +
           ") COM WHERE C.COLUMN_NAME = SUB.COLUMN_NAME(+) AND C.COLUMN_NAME = COM.COLUMN_NAME(+) AND C.OWNER = " + o +
           " AND C.TABLE_NAME = " + n + " ORDER BY SUB.COLUMN_POSITION,COLUMN_ID";
}

void TvtOracleSyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    // Owner and name go into literals as the catalog stores them: a quoted
    // name's text without its quotes.
    TSQLBuilderFast& plain = context.SQLBuilderServerNoQuotes();
    const std::string name = BuildNodeSQL(object.GetName(), plain);
    std::string owner = BuildNodeSQL(object.GetSchema(), plain);
    // An object without a schema is looked up under PUBLIC. The inner test covers an override of
    // GetPublicSchemaName that returns no identifier; the owner then stays empty.
    if (owner.empty())
        if (std::unique_ptr<TastTokenIdentifier> publicOwner = GetPublicSchemaName(context))
            owner = BuildNodeSQL(*publicOwner, plain);
    // This check comes before the fetcher is set up, so leaving here has not touched the object's
    // fields.
    for (const char* view : {"ALL_TAB_COLUMNS", "ALL_IND_COLUMNS", "ALL_CONSTRAINTS"})
        if (!context.CanSelectFrom(view)) return;
    TvtMetadataFieldsFetcherFromQuery f(&context);
    f.SQL = FieldsSQL(owner, name);
    // These names refer to the select list of FieldsSQL; a column renamed there must be renamed
    // here too.
    f.NameFieldName = "COLUMN_NAME";
    f.TypeNameFieldName = "DATA_TYPE";
    // CHAR_LENGTH counts characters, where DATA_LENGTH counts bytes: a VARCHAR2(20 CHAR) column
    // reports 20 even in a multi-byte character set.
    f.SizeFieldName = "CHAR_LENGTH";
    f.PrecisionFieldName = "DATA_PRECISION";
    f.ScaleFieldName = "DATA_SCALE";
    f.DefaultValueFieldName = "DATA_DEFAULT";
    f.NullableFieldName = "NULLABLE";
    f.NullableTrueValues = "Y";
    // The key position on key columns, null on the others.
    f.PrimaryKeyFieldName = "PK";
    // Null is the value that means "not a key column", so a position such as 1 or 2 marks the
    // field as part of the key.
    f.PrimaryKeyFalseValues = TvtVariant::Null();
    f.DescriptionFieldName = "COMMENTS";
    f.FetchFields(object.GetFields());
}

void RegisterOracleSyntaxProvider() {
    // The static is initialised on the first call only, so repeated calls add no second entry. The
    // lambda exists to run the registration as that initialiser, and its result has no other use.
    static const bool once = [] {
        // The key is the same text GetClassName returns, so the two should change together. The
        // registry gets a factory, and each call of it makes a separate provider with its own
        // server version.
        GetSyntaxProvidersList().RegisterProvider("TvtOracleSyntaxProvider",
                                                  [] { return std::make_unique<TvtOracleSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
