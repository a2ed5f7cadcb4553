/*
 * Pins the translations between the program and its ODBC drivers: column descriptions become field
 * types, server settings become connection strings, and installed driver names become a choice of
 * driver. Except for the test that reads this machine's driver list, the inputs are literals, so
 * no server or driver is contacted. Settings may start as an ADO string, which
 * ParseAdoConnectionString turns into TSqlServerSettings; BuildSqlServerConnectionString then
 * needs them together with a TSqlServerDrivers. The provider picks the driver, and the driver
 * decides how values are quoted. A value or provider that cannot be honoured raises
 * EDatabaseError.
 */
#include "platform/db/OdbcConnection.h"
#include "platform/db/OdbcTypes.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

namespace {

// Column descriptions as Microsoft's driver and FreeTDS report them for each
// SQL Server type: SQLDescribeCol's SQL type, size and digits, and
// SQL_DESC_TYPE_NAME.
struct Recorded {
    // Label for failure messages; the mapping is not given it.
    const char* serverType;
    TOdbcColumnDesc desc;
    TFieldType type;
    // For decimals this is the number of places and precision the total digits, so decimal(18,4)
    // expects 4 and 18. For texts and bytes it is the length; memos and blobs have 0.
    int size;
    int precision;
};

// The type name has to decide where the SQL type is shared: money and decimal both arrive as
// SQL_DECIMAL, int and int identity as SQL_INTEGER. The two drivers describe the max types
// differently, one with size 0 and one with a long type, yet both must land on the same memo or
// blob type. Decimals go to ftBCD at 18 digits and 4 places, but to ftFMTBcd at 38 digits or at 6
// places. A real is told from a float by its precision alone, as both are ftFloat.
const Recorded kSqlServer[] = {
    {"tinyint", {SQL_TINYINT, "tinyint", 3, 0}, ftWord, 0, 0},
    {"smallint", {SQL_SMALLINT, "smallint", 5, 0}, ftSmallint, 0, 0},
    {"int", {SQL_INTEGER, "int", 10, 0}, ftInteger, 0, 0},
    {"int identity", {SQL_INTEGER, "int identity", 10, 0}, ftAutoInc, 0, 0},
    {"bigint", {SQL_BIGINT, "bigint", 19, 0}, ftLargeint, 0, 0},
    {"bigint identity", {SQL_BIGINT, "bigint identity", 19, 0}, ftLargeint, 0, 0},
    {"bit", {SQL_BIT, "bit", 1, 0}, ftBoolean, 0, 0},
    {"decimal(18,4)", {SQL_DECIMAL, "decimal", 18, 4}, ftBCD, 4, 18},
    {"numeric(10,0)", {SQL_NUMERIC, "numeric", 10, 0}, ftBCD, 0, 10},
    {"decimal(38,10)", {SQL_DECIMAL, "decimal", 38, 10}, ftFMTBcd, 10, 38},
    {"decimal(10,6)", {SQL_DECIMAL, "decimal", 10, 6}, ftFMTBcd, 6, 10},
    {"money", {SQL_DECIMAL, "money", 19, 4}, ftCurrency, 0, 0},
    {"smallmoney", {SQL_DECIMAL, "smallmoney", 10, 4}, ftCurrency, 0, 0},
    {"real", {SQL_REAL, "real", 24, 0}, ftFloat, 0, kSingleFloatPrecision},
    {"float", {SQL_FLOAT, "float", 53, 0}, ftFloat, 0, 0},
    {"char(10)", {SQL_CHAR, "char", 10, 0}, ftFixedChar, 10, 0},
    {"varchar(50)", {SQL_VARCHAR, "varchar", 50, 0}, ftString, 50, 0},
    {"varchar(8000)", {SQL_VARCHAR, "varchar", 8000, 0}, ftString, 8000, 0},
    {"varchar(max), Microsoft", {SQL_VARCHAR, "varchar", 0, 0}, ftMemo, 0, 0},
    {"varchar(max), FreeTDS", {SQL_LONGVARCHAR, "varchar", 2147483647, 0}, ftMemo, 0, 0},
    {"nchar(10)", {SQL_WCHAR, "nchar", 10, 0}, ftFixedWideChar, 10, 0},
    {"nvarchar(40)", {SQL_WVARCHAR, "nvarchar", 40, 0}, ftWideString, 40, 0},
    {"nvarchar(4000)", {SQL_WVARCHAR, "nvarchar", 4000, 0}, ftWideString, 4000, 0},
    {"nvarchar(max), Microsoft", {SQL_WVARCHAR, "nvarchar", 0, 0}, ftWideMemo, 0, 0},
    {"nvarchar(max), FreeTDS", {SQL_WLONGVARCHAR, "nvarchar", 1073741823, 0}, ftWideMemo, 0, 0},
    {"sysname", {SQL_WVARCHAR, "sysname", 128, 0}, ftWideString, 128, 0},
    {"text", {SQL_LONGVARCHAR, "text", 2147483647, 0}, ftMemo, 0, 0},
    {"ntext", {SQL_WLONGVARCHAR, "ntext", 1073741823, 0}, ftWideMemo, 0, 0},
    {"xml", {-152, "xml", 0, 0}, ftWideMemo, 0, 0},
    {"binary(16)", {SQL_BINARY, "binary", 16, 0}, ftBytes, 16, 0},
    {"varbinary(100)", {SQL_VARBINARY, "varbinary", 100, 0}, ftVarBytes, 100, 0},
    {"varbinary(max), Microsoft", {SQL_VARBINARY, "varbinary", 0, 0}, ftBlob, 0, 0},
    {"varbinary(max), FreeTDS", {SQL_LONGVARBINARY, "varbinary", 2147483647, 0}, ftBlob, 0, 0},
    {"image", {SQL_LONGVARBINARY, "image", 2147483647, 0}, ftBlob, 0, 0},
    {"timestamp", {SQL_BINARY, "timestamp", 8, 0}, ftBytes, 8, 0},
    {"rowversion", {SQL_BINARY, "rowversion", 8, 0}, ftBytes, 8, 0},
    {"date", {SQL_TYPE_DATE, "date", 10, 0}, ftDate, 0, 0},
    {"time(7)", {-154, "time", 16, 7}, ftTime, 0, 0},
    {"datetime", {SQL_TYPE_TIMESTAMP, "datetime", 23, 3}, ftDateTime, 0, 0},
    {"datetime2(7)", {SQL_TYPE_TIMESTAMP, "datetime2", 27, 7}, ftDateTime, 0, 0},
    {"smalldatetime", {SQL_TYPE_TIMESTAMP, "smalldatetime", 16, 0}, ftDateTime, 0, 0},
    {"datetimeoffset(7)", {-155, "datetimeoffset", 34, 7}, ftWideString, 34, 0},
    {"uniqueidentifier", {SQL_GUID, "uniqueidentifier", 36, 0}, ftGuid, 38, 0},
    {"sql_variant", {-150, "sql_variant", 8000, 0}, ftVariant, 0, 0},
    {"hierarchyid", {-151, "hierarchyid", 892, 0}, ftBlob, 0, 0},
    {"type name in upper case", {SQL_INTEGER, "INT", 10, 0}, ftInteger, 0, 0},
};

TEST(OdbcTypeMap, SqlServerColumnsFromBothDrivers) {
    for (const Recorded& r : kSqlServer) {
        TOdbcFieldInfo f = OdbcColumnToField(r.desc, TOdbcDialect::SqlServer);
        // Comparing names instead of enum values makes a failure print readable types.
        EXPECT_EQ(FieldTypeName(f.DataType), FieldTypeName(r.type)) << r.serverType;
        EXPECT_EQ(f.Size, r.size) << r.serverType;
        EXPECT_EQ(f.Precision, r.precision) << r.serverType;
    }
}

TEST(OdbcTypeMap, UnknownTypeNamesFallBackToTheSqlType) {
    TOdbcFieldInfo f = OdbcColumnToField({SQL_WVARCHAR, "my_alias_type", 20, 0}, TOdbcDialect::SqlServer);
    EXPECT_EQ(f.DataType, ftWideString);
    EXPECT_EQ(f.Size, 20);
    // The fifth value marks an auto-increment column, which is enough to give ftAutoInc without
    // any type name.
    EXPECT_EQ(OdbcColumnToField({SQL_INTEGER, "", 10, 0, true}, TOdbcDialect::Generic).DataType, ftAutoInc);
    // 5000 characters are too long for a string field and become a memo, while the SQL Server
    // table above keeps nvarchar(4000) as a string.
    EXPECT_EQ(OdbcColumnToField({SQL_WVARCHAR, "", 5000, 0}, TOdbcDialect::Generic).DataType, ftWideMemo);
    // A type code nobody knows is mapped to ftUnknown rather than raising, so one odd column need
    // not stop a query from being described.
    EXPECT_EQ(OdbcColumnToField({12345, "", 0, 0}, TOdbcDialect::Generic).DataType, ftUnknown);
}

TEST(OdbcTypeMap, SQLiteDeclaredTypes) {
    // The SQL type passed is SQL_VARCHAR in each case, so it cannot be what decides; the declared
    // text does. Numbers in parentheses win over what the driver reports: DECIMAL(12,2) gives 2
    // places although the digits are 0, while a plain VARCHAR takes the reported 40. SMALLINT is
    // ftLargeint too, because SQLite may store a 64-bit integer in it. A column with no declared
    // type becomes a blob, and an unfamiliar name such as JSON a wide memo.
    struct Case {
        const char* declared;
        long long size;
        int digits;
        TFieldType type;
        int fieldSize;
    } cases[] = {
        {"INTEGER", 10, 0, ftLargeint, 0},      {"SMALLINT", 5, 0, ftLargeint, 0},
        {"UNSIGNED BIG INT", 20, 0, ftLargeint, 0}, {"BOOLEAN", 1, 0, ftBoolean, 0},
        {"REAL", 15, 0, ftFloat, 0},            {"DOUBLE PRECISION", 15, 0, ftFloat, 0},
        {"DECIMAL(12,2)", 0, 0, ftBCD, 2},      {"NUMERIC", 18, 0, ftBCD, 0},
        {"DATE", 10, 0, ftDate, 0},             {"DATETIME", 26, 0, ftDateTime, 0},
        {"TIMESTAMP", 26, 0, ftDateTime, 0},    {"TIME", 8, 0, ftTime, 0},
        {"VARCHAR(40)", 0, 0, ftWideString, 40}, {"VARCHAR", 40, 0, ftWideString, 40},
        {"NVARCHAR(10)", 0, 0, ftWideString, 10}, {"TEXT", 65536, 0, ftWideMemo, 0},
        {"CLOB", 65536, 0, ftWideMemo, 0},      {"BLOB", 65536, 0, ftBlob, 0},
        {"", 0, 0, ftBlob, 0},                  {"JSON", 255, 0, ftWideMemo, 0},
    };
    for (const Case& c : cases) {
        TOdbcFieldInfo f = OdbcColumnToField({SQL_VARCHAR, c.declared, c.size, c.digits}, TOdbcDialect::SQLite);
        EXPECT_EQ(FieldTypeName(f.DataType), FieldTypeName(c.type)) << c.declared;
        EXPECT_EQ(f.Size, c.fieldSize) << c.declared;
    }
}

TEST(ConnectionString, StandardFormBracesAndDoublesClosingBraces) {
    EXPECT_EQ(OdbcBraced("plain"), "{plain}");
    // Two closing braces in the value are doubled and one more ends it, hence the three at the
    // end. An opening brace, a semicolon and an equals sign need no change inside braces.
    EXPECT_EQ(OdbcBraced("a}b;c={d}"), "{a}}b;c={d}}}");
    EXPECT_EQ(OdbcBraced(""), "{}");
}

// What each driver is given for a value: the attribute as written, or a
// refusal ("") when the driver cannot read the value back exactly.
TEST(ConnectionString, EachDriverGetsEveryValueItCanReadExactly) {
    struct Case {
        const char* value;
        const char* standard;
        const char* freeTds;
    };
    // For FreeTDS a value without a closing brace is braced as usual, but one that contains it is
    // written bare, without doubling: p}w becomes PWD=p}w;. A bare value ends at a semicolon and
    // may not begin with an opening brace, so a closing brace combined with either is refused. A
    // blank in front does not help: " {x}" is refused, while " a}b" is passed.
    const Case cases[] = {
        {"pw1", "PWD={pw1};", "PWD={pw1};"},
        {"", "PWD={};", "PWD={};"},
        {"a;b=c", "PWD={a;b=c};", "PWD={a;b=c};"},
        {"{x", "PWD={{x};", "PWD={{x};"},
        {" x ", "PWD={ x };", "PWD={ x };"},
        {"p}w", "PWD={p}}w};", "PWD=p}w;"},
        {"x}", "PWD={x}}};", "PWD=x};"},
        {"}Driver={SQLite3", "PWD={}}Driver={SQLite3};", "PWD=}Driver={SQLite3;"},
        {" a}b", "PWD={ a}}b};", "PWD= a}b;"},
        // FreeTDS cannot carry these.
        {"u};UID={sa", "PWD={u}};UID={sa};", ""},
        {"p};", "PWD={p}};};", ""},
        {"{x}", "PWD={{x}}};", ""},
        {" {x}", "PWD={ {x}}};", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The last argument is the wording for the error message, not part of the attribute.
        EXPECT_EQ(OdbcAttribute("PWD", c.value, TOdbcValueSyntax::Standard, "password"), c.standard);
        if (*c.freeTds) {
            EXPECT_EQ(OdbcAttribute("PWD", c.value, TOdbcValueSyntax::FreeTds, "password"), c.freeTds);
            continue;
        }
        try {
            OdbcAttribute("PWD", c.value, TOdbcValueSyntax::FreeTds, "password");
            // ADD_FAILURE lets the loop go on to the remaining values, where FAIL would leave the
            // test.
            ADD_FAILURE() << "carried";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().rfind("The password cannot be passed to the ODBC driver", 0), 0u) << e.Message();
            // The message names the setting but must not repeat its value, which may be a password
            // that would end up on screen or in a log.
            EXPECT_EQ(e.Message().find(c.value), std::string::npos) << e.Message();
        }
    }
    // No driver reads a NUL inside a value.
    for (TOdbcValueSyntax syntax : {TOdbcValueSyntax::Standard, TOdbcValueSyntax::FreeTds})
        EXPECT_THROW(OdbcAttribute("UID", std::string("a\0b", 3), syntax, "user name"), EDatabaseError);
}

TEST(ConnectionString, FreeTdsWithSqlServerLogin) {
    TSqlServerSettings s;
    s.Provider = "SQLOLEDB";
    s.Server = "db1\\SQLEXPRESS";
    s.Database = "North;wind";
    s.Login = "sa";
    s.Password = "p}w{x";
    // The first member of the braces is Microsoft's driver, the second FreeTDS; an empty name
    // means not installed. The password holds a closing brace but no semicolon, so it goes out
    // bare while its neighbours are braced.
    EXPECT_EQ(BuildSqlServerConnectionString(s, {"", "FreeTDS"}),
              "Driver={FreeTDS};Server={db1\\SQLEXPRESS};TDS_Version=7.4;ClientCharset=UTF-8;"
              "Database={North;wind};UID={sa};PWD=p}w{x;");
    // A value FreeTDS would misread is refused before anything is sent;
    // Microsoft's driver takes it.
    s.Database = "db};Database={master";
    try {
        BuildSqlServerConnectionString(s, {"", "FreeTDS"});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message().rfind("The database name cannot", 0), 0u) << e.Message();
    }
    // The provider alone switches the driver here. The database name refused above is now carried,
    // with its closing brace doubled.
    s.Provider = "SQLNCLI";
    EXPECT_EQ(BuildSqlServerConnectionString(s, {"ODBC Driver 17 for SQL Server", "FreeTDS"}),
              "Driver={ODBC Driver 17 for SQL Server};Server={db1\\SQLEXPRESS};"
              "Database={db}};Database={master};UID={sa};PWD={p}}w{x};");
}

TEST(ConnectionString, ProviderChoosesTheDriver) {
    TSqlServerSettings s;
    s.Server = "(local)";
    // Windows authentication wins over a login: the expected strings have Trusted_Connection and
    // no UID.
    s.WindowsAuthentication = true;
    s.Login = "ignored";
    TSqlServerDrivers both{"ODBC Driver 18 for SQL Server", "FreeTDS"};
    s.Provider = "SQLNCLI";
    // Driver 18 encrypts by default, so it is given Encrypt=Optional; driver 17 below gets no such
    // attribute.
    EXPECT_EQ(BuildSqlServerConnectionString(s, both),
              "Driver={ODBC Driver 18 for SQL Server};Server={localhost};Encrypt=Optional;Trusted_Connection=yes;");
    s.Provider = "SQLNCLI10";
    EXPECT_EQ(BuildSqlServerConnectionString(s, {"ODBC Driver 17 for SQL Server", ""}),
              "Driver={ODBC Driver 17 for SQL Server};Server={localhost};Trusted_Connection=yes;");
    // Provider names are matched without regard to case.
    s.Provider = "sqloledb";
    EXPECT_EQ(BuildSqlServerConnectionString(s, both),
              "Driver={FreeTDS};Server={localhost};TDS_Version=7.4;ClientCharset=UTF-8;Trusted_Connection=yes;");
    // Without FreeTDS Microsoft's driver stands in for SQLOLEDB.
    EXPECT_EQ(BuildSqlServerConnectionString(s, {"ODBC Driver 17 for SQL Server", ""}),
              "Driver={ODBC Driver 17 for SQL Server};Server={localhost};Trusted_Connection=yes;");
}

// "(local)" and "." name this machine; the drivers here know it only as
// localhost. Instances and ports stay; other names are not touched.
TEST(ConnectionString, TheLocalMachinesNamesBecomeLocalhost) {
    const struct {
        const char* server;
        const char* network;
        // In order: the host as written, the host as the network knows it, the instance after a
        // backslash and the port after a comma.
        TSqlServerAddress parts;
    } cases[] = {
        {"(local)", "localhost", {"(local)", "localhost", "", ""}},
        {"(LOCAL)\\SQLEXPRESS", "localhost\\SQLEXPRESS", {"(LOCAL)", "localhost", "SQLEXPRESS", ""}},
        {".", "localhost", {".", "localhost", "", ""}},
        {".,1433", "localhost,1433", {".", "localhost", "", "1433"}},
        {"db1\\SQLEXPRESS", "db1\\SQLEXPRESS", {"db1", "db1", "SQLEXPRESS", ""}},
        {"reports.example.internal,14330", "reports.example.internal,14330",
         {"reports.example.internal", "reports.example.internal", "", "14330"}},
        {"..", "..", {"..", "..", "", ""}},
        {"(local)x", "(local)x", {"(local)x", "(local)x", "", ""}},
        {"", "", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        // The local names count only as the whole host, so ".,1433" becomes "localhost,1433" while
        // ".." and "(local)x" stay.
        EXPECT_EQ(SqlServerNetworkName(c.server), c.network) << c.server;
        const TSqlServerAddress a = SplitSqlServerName(c.server);
        EXPECT_EQ(a.Host, c.parts.Host) << c.server;
        EXPECT_EQ(a.Instance, c.parts.Instance) << c.server;
        EXPECT_EQ(a.Port, c.parts.Port) << c.server;
        EXPECT_EQ(a.NetworkHost, c.parts.NetworkHost) << c.server;
    }
    // The builder has to apply the same replacement. With neither a login nor Windows
    // authentication set, no credentials are written at all.
    TSqlServerSettings s;
    s.Provider = "SQLOLEDB";
    s.Server = ".\\SQLEXPRESS";
    EXPECT_EQ(BuildSqlServerConnectionString(s, {"", "FreeTDS"}),
              "Driver={FreeTDS};Server={localhost\\SQLEXPRESS};TDS_Version=7.4;ClientCharset=UTF-8;");
}

TEST(ConnectionString, MissingOrUnknownProviderIsAClearError) {
    TSqlServerSettings s;
    s.Server = "x";
    s.Provider = "SQLNCLI";
    try {
        BuildSqlServerConnectionString(s, {"", "FreeTDS"});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), "IM002");
        EXPECT_NE(e.Message().find("Provider cannot be found"), std::string::npos);
    }
    // An unknown provider raises even with both drivers present, so a connection meant for another
    // engine is not sent to SQL Server.
    s.Provider = "Microsoft.Jet.OLEDB.4.0";
    EXPECT_THROW(BuildSqlServerConnectionString(s, {"ODBC Driver 18 for SQL Server", "FreeTDS"}), EDatabaseError);
    s.Provider = "SQLOLEDB";
    EXPECT_THROW(BuildSqlServerConnectionString(s, {"", ""}), EDatabaseError);
}

TEST(SqlServerDrivers, FoundByTheirRegisteredNames) {
    // Driver 17 is listed first, yet 18 must win: the version decides, not the order.
    TSqlServerDrivers d = FindSqlServerDrivers(
        {"SQLite3", "ODBC Driver 17 for SQL Server", "FreeTDS", "ODBC Driver 18 for SQL Server"});
    EXPECT_EQ(d.Native, "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(d.FreeTds, "FreeTDS");
    // The FreeTDS name may differ in case and carry a version. A driver that is not found leaves
    // an empty string, which the builder reads as not installed.
    d = FindSqlServerDrivers({"SQLite3", "freetds-1.3"});
    EXPECT_EQ(d.Native, "");
    EXPECT_EQ(d.FreeTds, "freetds-1.3");
}

TEST(SqlServerDrivers, ThisMachineHasFreeTdsRegistered) {
    // The FreeTDS path is the one this system's setup installs (tdsodbc).
    std::vector<std::string> installed = InstalledOdbcDrivers();
    EXPECT_FALSE(FindSqlServerDrivers(installed).FreeTds.empty());
    EXPECT_TRUE(HasSqlOleDb());
    // The default depends on whether Microsoft's driver is present on the machine running the
    // test, so both outcomes are allowed.
    EXPECT_EQ(DefaultSqlProvider(), HasSqlNcli() ? "SQLNCLI" : "SQLOLEDB");
}

}  // namespace

namespace {

TEST(AdoConnectionString, ReadsTheCatalogsSettings) {
    // Quotes let the password keep its semicolon, and a doubled quote inside them stands for one,
    // giving a;b"c. Keys with no setting of their own, such as Persist Security Info, do not
    // raise.
    TSqlServerSettings s = ParseAdoConnectionString(
        "Provider=SQLOLEDB.1;Data Source=db1\\SQLEXPRESS;Initial Catalog=North wind;User ID=sa;"
        "Password=\"a;b\"\"c\";Persist Security Info=True;Connect Timeout=7");
    EXPECT_EQ(s.Provider, "SQLOLEDB.1");
    EXPECT_EQ(s.Server, "db1\\SQLEXPRESS");
    EXPECT_EQ(s.Database, "North wind");
    EXPECT_EQ(s.Login, "sa");
    EXPECT_EQ(s.Password, "a;b\"c");
    EXPECT_FALSE(s.WindowsAuthentication);
    EXPECT_EQ(s.ConnectionTimeout, 7);

    TSqlServerSettings base;
    base.Provider = "SQLNCLI";
    // Settings the text leaves out come from the second argument, here the provider. Keys match
    // without regard to case, and blanks around keys and unquoted values are dropped.
    s = ParseAdoConnectionString("data source = (local) ; integrated security=SSPI;Initial Catalog=", base);
    EXPECT_EQ(s.Provider, "SQLNCLI");
    // The host is kept as written; it turns into localhost only when the driver's connection
    // string is built.
    EXPECT_EQ(s.Server, "(local)");
    EXPECT_EQ(s.Database, "");
    EXPECT_TRUE(s.WindowsAuthentication);
    // Single quotes work like double ones and protect the outer blanks, so ' x '';y' is read as a
    // blank, x, a blank, one quote, a semicolon and y.
    s = ParseAdoConnectionString("Password=' x '';y';User ID=u", s);
    EXPECT_EQ(s.Password, " x ';y");
    EXPECT_EQ(s.Login, "u");
}

}  // namespace
