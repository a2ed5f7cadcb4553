/*
 * Supplies the MySQL side of the query builder: scanner and parser, function and keyword lists,
 * quoting rules and the reading of metadata. The constructor ties the MySQL extenders to the
 * generic node classes, so that nodes of those classes can carry and write MySQL clauses. The
 * server version and the quote mode are shared state; their setters announce a change, and the
 * quote mode decides which scanner is made. Several catalog operations try a MySQL query first and
 * fall back on the base provider when it gives no answer. The provider becomes available by name
 * once RegisterMYSQLSyntaxProvider has run.
 */
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

#include <unordered_set>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mysql/MYSQLANSIScan.h"
#include "querybuilder/dialects/mysql/MYSQLPars.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"
#include "querybuilder/dialects/mysql/vtMYSQLNodes.h"

TvtMYSQLSyntaxProvider::TvtMYSQLSyntaxProvider() {
    SetIdentCaseSens(icsNonSensitive);
    // Each pair names a generic node class and the extender that goes with it. Without its pair a
    // class would be written in its generic form, and the MySQL clauses would have no place to be
    // kept.
    RegisterExtender(TSQLSubQuerySelectExpression::StaticClass(),
                     TMYSQLSubQuerySelectExpressionExtender::StaticClass());
    RegisterExtender(TSQLGroupByList::StaticClass(), TMYSQLGroupByListExtender::StaticClass());
    RegisterExtender(TastTokenString::StaticClass(), TMYSQLastTokenStringExtender::StaticClass());
    RegisterExtender(TSQLExpressionOperatorPrefix::StaticClass(),
                     TMYSQLExpressionOperatorPrefixExtender::StaticClass());
}

void TvtMYSQLSyntaxProvider::SetServerVersionNumber(int value) {
    // An unchanged value returns early, so listeners are told only of real changes. This matters
    // because the version may be set again at each metadata load.
    if (value == versionNumber_) return;
    versionNumber_ = value;
    NotifyChanged();
}

void TvtMYSQLSyntaxProvider::SetServerVersion(const std::string& text) {
    SetServerVersionNumber(ParseMySQLVersion(text));
}

std::string TvtMYSQLSyntaxProvider::FormatMySQLVersion(int number) {
    // A part from 1 to 9 gets a leading zero, while 0 stays a single digit.
    const auto pad = [](int n) { return (n != 0 && n < 10 ? "0" : "") + std::to_string(n); };
    std::string text = std::to_string(number / 10000);
    const int minor = number % 10000 / 100;
    // The number holds two digits each for the minor and the patch part, and a multiple of ten
    // stands for a single digit. So 51000 has minor 10 and gives "5.1", 50100 has minor 1 and
    // gives "5.01", and 80000 gives "8.0".
    if (minor <= 9 || minor % 10 != 0)
        text += "." + pad(minor);
    else
        text += "." + std::to_string(number % 10000 / 1000);
    const int patch = number % 100;
    // The patch follows the same scheme but is left out when it is 0: 51030 gives "5.1.3", 51022
    // gives "5.1.22" and 51005 gives "5.1.05".
    if (patch != 0) text += "." + (patch < 10 || patch % 10 != 0 ? pad(patch) : std::to_string(patch / 10));
    return text;
}

void TvtMYSQLSyntaxProvider::SetAnsiQuotes(bool value) {
    // The mode decides how later text is scanned, so a change is announced just like a new
    // version.
    if (value == ansiQuotes_) return;
    ansiQuotes_ = value;
    NotifyChanged();
}

void TvtMYSQLSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    TvtBaseSyntaxProvider::Assign(source);
    if (const auto* s = dynamic_cast<const TvtMYSQLSyntaxProvider*>(&source)) {
        // The setters are used instead of plain assignment so that listeners of this provider hear
        // of each value that differs. A source of another dialect hands over only what the base
        // Assign copies.
        SetServerVersionNumber(s->versionNumber_);
        AutoCalcServerVersion = s->AutoCalcServerVersion;
        SetAnsiQuotes(s->ansiQuotes_);
    }
}

std::unique_ptr<TvtBaseScanner> TvtMYSQLSyntaxProvider::NewScanner() const {
    // The mode is read when the scanner is made, so a scanner that already exists keeps the old
    // rule.
    if (ansiQuotes_) return TvtBaseScanner::Create<MYSQLANSIScanner>();
    return TvtBaseScanner::Create<MYSQLScanner>();
}

std::string TvtMYSQLSyntaxProvider::QuoteString(const std::string& text) const {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // A quote or a backslash is doubled, because MySQL by default reads a backslash in a
        // string as an escape. The text it's becomes 'it''s', and a\b becomes 'a\\b'. An empty
        // text gives ''.
        if (c == '\'' || c == '\\') out += c;
    }
    return out + "'";
}

bool TvtMYSQLSyntaxProvider::HoldsVersionedCode(const std::string& text) const {
    // Versioned code sits inside a comment, so text without a comment opening is answered without
    // a scan.
    if (text.find("/*") == std::string::npos) return false;
    // A real scan is needed because the opening may also stand inside a string literal, where it
    // is only text.
    std::unique_ptr<TvtBaseScanner> scanner = NewScanner();
    scanner->ScanText(text);
    // The cast is not checked at run time, so whatever NewScanner returns must derive from
    // MYSQLScanner.
    return static_cast<const MYSQLScanner&>(*scanner).ReadVersionedCode();
}

std::unique_ptr<TvtBaseParser> TvtMYSQLSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                 TvtBaseSQLContext* context) const {
    return std::make_unique<MYSQLParser>(scanner, context);
}

void TvtMYSQLSyntaxProvider::SetupParser(TvtBaseParser& parser) {
    // The provider's setting is passed on to the parser here; a parser of another class is left as
    // it is.
    if (auto* p = dynamic_cast<MYSQLParser*>(&parser)) p->DenyInto = GetDenyIntoClause();
}

void TvtMYSQLSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    list.AddBuiltinName("Count");
}

void TvtMYSQLSyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const {
    // The list is emptied first, so names from an earlier call or another dialect do not stay in
    // it.
    list.Clear();
    for (const char* n : {"Bit_And", "Bit_Or", "Bit_XOr", "Std", "StdDev", "StdDev_Pop", "StdDev_Samp", "Var_Pop",
                          "Var_Samp", "Variance"})
        list.AddName(n, false);
}

void TvtMYSQLSyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Avg", "Count", "Max", "Min", "Sum"}) list.AddBuiltinName(n);
}

const std::vector<std::string>& TvtMYSQLSyntaxProvider::BuiltinFunctionNames() {
    // The vector is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    static const std::vector<std::string> names = {
        "If", "IfNull", "NullIf", "ASCII", "Bin", "Bit_Length", "Char_Length", "Char", "Character_Length",
        "Concat_Ws", "Concat", "Conv", "ELT", "Export_Set", "Field", "Find_In_Set", "Format", "Hex", "Insert",
        "Instr", "LCase", "Left", "Length", "Load_File", "Locate", "Lower", "LPad", "LTrim", "Make_Set", "Mid",
        "Oct", "Octet_Length", "Ord", "Position", "Quote", "Repeat", "Replace", "Reverse", "Right", "RPad",
        "RTrim", "SoundEx", "Space", "StrCmp", "SubString_Index", "SubString", "SubStr", "Trim", "UCase", "UnHex",
        "Upper", "AddDate", "AddTime", "Convert_TZ", "CurDate", "Current_Date", "Current_Time",
        "Current_TimeStamp", "CurTime", "Date_Add", "Date_Format", "Date_Sub", "Date", "DateDiff", "Day",
        "DayName", "DayOfMonth", "DayOfWeek", "DayOfYear", "Extract", "From_Days", "From_UnixTime", "Get_Format",
        "Hour", "Last_Day", "LocalTime", "LocalTimestamp", "MakeDate", "MakeTime", "Microsecond", "Minute",
        "Month", "MonthName", "Now", "Period_Add", "Period_Diff", "Quarter", "Sec_To_Time", "Second",
        "Str_To_Date", "SubDate", "SubTime", "SysDate", "Time_Format", "Time_To_Sec", "Time", "TimeDiff",
        "Timestamp", "TimestampAdd", "TimestampDiff", "To_Days", "Unix_Timestamp", "UTC_Date", "UTC_Time",
        "UTC_Timestamp", "Week", "WeekDay", "WeekOfYear", "Year", "YearWeek", "Cast", "ExtractValue", "UpdateXML",
        "AES_Decrypt", "AES_Encrypt", "Benchmark", "Bit_Count", "Charset", "Coercibility", "Collation", "Compress",
        "Connection_Id", "Current_User", "Database", "Decode", "Default", "DES_Decrypt", "DES_Encrypt", "Encode",
        "Encrypt", "Found_Rows", "Get_Lock", "INet_AToN", "INet_NToA", "Is_Free_Lock", "Is_Used_Lock",
        "Last_Insert_Id", "Master_Pos_Wait", "MD5", "Name_Const", "Old_Password", "Password", "Release_Lock",
        "Row_Count", "Schema", "Session_User", "SHA1", "SHA", "Sleep", "System_User", "Uncompress",
        "Uncompressed_Length", "User", "UUID", "Values", "Version"};
    return names;
}

void TvtMYSQLSyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const {
    // Unlike the aggregate lists, this one is not cleared here: the base fills it first and the
    // MySQL names are added after.
    TvtBaseSyntaxProvider::GetBuiltinFunctions(list);
    for (const std::string& n : BuiltinFunctionNames()) list.AddBuiltinName(n);
}

void TvtMYSQLSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = {"=", "<=>", "<", "<=", ">", ">=", "<>", "!="};
}

bool TvtMYSQLSyntaxProvider::IsServerKeyword(const std::string& text) const { return mysql::IsReservedWord(text); }

// DATE_ADD and its kin give a value of their date's type, LAST_DAY and DATE
// a date, NOW and TIMESTAMP a date and time.
TvtValueKind TvtMYSQLSyntaxProvider::GetFunctionValueKind(const std::string& name,
                                                          const std::vector<TvtValueKind>& arguments) const {
    // Names are compared exactly, so they must arrive in upper case. The result takes the kind of
    // the first argument: DATE_ADD on a Date gives Date. If that argument is of another kind or
    // absent, no later test matches and the answer is Unknown.
    if ((name == "DATE_ADD" || name == "DATE_SUB" || name == "ADDDATE" || name == "SUBDATE") && !arguments.empty() &&
        (arguments[0] == TvtValueKind::Date || arguments[0] == TvtValueKind::DateTime))
        return arguments[0];
    if (name == "LAST_DAY" || name == "DATE" || name == "CURDATE" || name == "FROM_DAYS" || name == "MAKEDATE")
        return TvtValueKind::Date;
    if (name == "NOW" || name == "TIMESTAMP" || name == "SYSDATE") return TvtValueKind::DateTime;
    return TvtValueKind::Unknown;
}

namespace {

// Words the servers reserve that the grammar reads as names or not at all
// (MySQL 8.0 and MariaDB 10): a name spelled so is written in backquotes,
// so that the text written runs on either server. TRUE and FALSE, names to
// the grammar, stay bare: the server reads them as the values they were.
const std::unordered_set<std::string>& ServerReservedWords() {
    // Entries must be in lower case, because the lookup lowers the name before it searches here.
    static const std::unordered_set<std::string> words = {
        "key", "replace", "div", "mod",
        "accessible", "cube", "cume_dist", "delete_domain_id", "dense_rank", "empty", "except", "first_value",
        "function", "generated", "get", "grouping", "groups", "ignore_domain_ids", "intersect",
        "io_after_gtids", "io_before_gtids", "json_table", "lag", "last_value", "lateral", "lead", "linear",
        "master_bind", "master_ssl_verify_server_cert", "maxvalue", "nth_value", "ntile", "of",
        "optimizer_costs", "over", "page_checksum", "parse_vcol_expr", "partition", "percent_rank", "range",
        "rank", "read_write", "recursive", "ref_system_id", "resignal", "returning", "row", "row_number", "rows",
        "signal", "stats_auto_recalc", "stats_persistent", "stats_sample_pages", "stored", "system", "virtual",
        "window"};
    return words;
}

}  // namespace

bool TvtMYSQLSyntaxProvider::AcceptsPlainIdentifier(const std::string& text) const {
    // Empty text is accepted, while text that already opens with a quote or backquote is not
    // plain.
    if (text.empty() || text[0] == '"' || text[0] == '`') return text.empty();
    // Case plays no part: Rank, RANK and rank are all refused and so need quoting.
    return ServerReservedWords().count(Utf8LowerCase(text)) == 0;
}

std::string TvtMYSQLSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList,
                                                      const std::string& objectName) const {
    // The limit makes the server describe the columns without sending rows. It is appended as
    // plain text, so the base query must not end in a limit of its own.
    return TvtBaseSyntaxProvider::GetFieldsQuerySQL(fieldList, objectName) + " limit 0";
}

bool TvtMYSQLSyntaxProvider::IsTypeWithoutLength(const std::string& typeName) const {
    // These four are the types for which a length matters; other names, unknown ones included,
    // give true.
    for (const char* t : {"char", "varchar", "binary", "varbinary"})
        if (Utf8SameText(typeName, t)) return false;
    return true;
}

// ---- catalog operations

int TvtMYSQLSyntaxProvider::IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const {
    const int answer = MySQLIsSupportConnectedServer(metadataProvider);
    // kvtServerNoSQL means the MySQL check could not decide, so the base provider is asked. Other
    // answers are final.
    return answer == kvtServerNoSQL ? TvtBaseSyntaxProvider::IsSupportConnectedServer(metadataProvider) : answer;
}

void TvtMYSQLSyntaxProvider::GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list) {
    if (!MySQLGetDatabasesList(context, list)) TvtBaseSyntaxProvider::GetDatabasesList(context, list);
}

void TvtMYSQLSyntaxProvider::LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                 const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {
    // The version is settled before the objects are loaded, so the load runs with the current
    // number.
    if (AutoCalcServerVersion) {
        // 0: no SQL can run, so nothing was read.
        const int version = MySQLGetServerVersion(context.GetMetadataProvider());
        // A failed reading keeps the number set before instead of replacing it with 0.
        if (version != 0) SetServerVersionNumber(version);
    }
    // The MySQL loader takes the filter before the database, the base method takes them the other
    // way round.
    if (!MySQLLoadMetadataObjects(context, container, filter, database))
        TvtBaseSyntaxProvider::LoadMetadataObjects(context, container, database, filter);
}

void TvtMYSQLSyntaxProvider::LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                                   const TSQLQualifiedName* database,
                                                   const TvtMetadataFilter* filter) {
    // Here the fallback is optional: when the MySQL loader fails and TryToSelectLinksViaDriver is
    // off, no relations are loaded and no error is raised here.
    if (!MySQLLoadMetadataRelations(context, container, filter, database) && TryToSelectLinksViaDriver)
        TvtBaseSyntaxProvider::LoadMetadataRelations(context, container, database, filter);
}

void TvtMYSQLSyntaxProvider::LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {
    // The names go through the server's builder, so they are quoted as the server expects and not
    // as the user's display settings ask.
    TSQLBuilder& builder = context.SQLBuilderServer();
    // Without a database part ".name", the current database.
    TvtMetadataFieldsFetcherFromQuery f(&context);
    f.SQL = "show columns from " + BuildNodeSQL(object.GetDatabase(), builder) + "." +
            BuildNodeSQL(object.GetName(), builder);
    // These are the column titles of the SHOW COLUMNS result, and the fetcher finds its values by
    // them.
    f.NameFieldName = "Field";
    f.TypeNameFieldName = "Type";
    f.NullableFieldName = "Null";
    // A column counts as not nullable when its Null value is NO.
    f.NullableFalseValues = TvtVariant(std::string("NO"));
    f.PrimaryKeyFieldName = "Key";
    // Only PRI marks a primary key. MySQL also puts UNI and MUL in this column, for other indexes.
    f.PrimaryKeyTrueValues = TvtVariant(std::string("PRI"));
    f.FetchFields(object.GetFields());
}

std::unique_ptr<TSQLQualifiedName> TvtMYSQLSyntaxProvider::GetDefaultDatabaseName(TvtBaseSQLContext& context) {
    std::unique_ptr<TSQLQualifiedName> name = MySQLGetDefaultDatabaseName(context);
    // An empty name from the catalog counts as no answer, for example when no database is
    // selected, and the base provider is asked instead.
    if (!IsQualifiedNameEmpty(name.get())) return name;
    return TvtBaseSyntaxProvider::GetDefaultDatabaseName(context);
}

void RegisterMYSQLSyntaxProvider() {
    // The static is initialised once, even with several threads, so repeated calls do not register
    // the provider twice. The list gets a factory, and each call of it makes a separate provider
    // with its own version and quote mode.
    static const bool once = [] {
        GetSyntaxProvidersList().RegisterProvider("TvtMYSQLSyntaxProvider",
                                                  [] { return std::make_unique<TvtMYSQLSyntaxProvider>(); });
        return true;
    }();
    (void)once;
}
