/*
 * Turns the description of a result column into a field type with its size and precision.
 * OdbcColumnToField picks a mapping by dialect: SQL Server columns go by type name and fall back
 * to the ODBC type code, SQLite columns go by words found in the declared type, and other
 * databases go by the code alone. These mappings build their results through the small helpers
 * Decimal, Sized, Plain and Single, so the limits between short and large or exact kinds sit in
 * one place. Nothing is kept between calls; each result depends only on the column and the
 * dialect.
 */
#include "platform/db/OdbcTypes.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <string_view>

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and bytes of UTF-8 names
// outside ASCII stay as they are.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

bool Contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

TOdbcFieldInfo Decimal(int precision, int scale) {
    TOdbcFieldInfo f;
    // ftBCD is kept for 1 to 18 digits with at most 4 decimals: decimal(18,4) gets it, while
    // decimal(19,4), decimal(10,6) and an unknown precision of 0 become ftFMTBcd. Size carries the
    // scale, not a length.
    f.DataType = precision > 0 && precision <= 18 && scale <= 4 ? ftBCD : ftFMTBcd;
    f.Precision = precision;
    f.Size = scale;
    return f;
}

int ClampSize(long long size) { return size < 0 ? 0 : size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size); }

// Sized text and byte kinds whose size is unknown or beyond what one page of
// a server row holds are read as large objects.
TOdbcFieldInfo Sized(TFieldType type, long long size, TFieldType longType) {
    TOdbcFieldInfo f;
    // Wide kinds count two bytes per character: a wide size of 4000 makes 8000 bytes and stays a
    // string, 4001 makes 8002 and becomes the long type. Size itself stays in characters, and the
    // long type gets none.
    long long bytes = type == ftFixedWideChar || type == ftWideString ? size * 2 : size;
    if (size <= 0 || bytes > 8000) {
        f.DataType = longType;
        return f;
    }
    f.DataType = type;
    f.Size = ClampSize(size);
    return f;
}

TOdbcFieldInfo Plain(TFieldType type, int size = 0) {
    TOdbcFieldInfo f;
    f.DataType = type;
    f.Size = size;
    return f;
}

// A 4-byte float: its precision, 24 bits, tells it from a double.
TOdbcFieldInfo Single() {
    TOdbcFieldInfo f;
    f.DataType = ftFloat;
    f.Precision = kSingleFloatPrecision;
    return f;
}

// Takes both the ODBC 2 and ODBC 3 codes for dates and times, since a driver may report either.
TOdbcFieldInfo BySqlType(const TOdbcColumnDesc& c) {
    switch (c.SqlType) {
    case SQL_BIT: return Plain(ftBoolean);
    case SQL_TINYINT: return Plain(ftWord);
    case SQL_SMALLINT: return Plain(ftSmallint);
    case SQL_INTEGER: return Plain(c.AutoIncrement ? ftAutoInc : ftInteger);
    case SQL_BIGINT: return Plain(ftLargeint);
    case SQL_REAL: return Single();
    case SQL_FLOAT: case SQL_DOUBLE: return Plain(ftFloat);
    case SQL_DECIMAL: case SQL_NUMERIC: return Decimal(ClampSize(c.ColumnSize), c.DecimalDigits);
    case SQL_CHAR: return Sized(ftFixedChar, c.ColumnSize, ftMemo);
    case SQL_VARCHAR: return Sized(ftString, c.ColumnSize, ftMemo);
    case SQL_WCHAR: return Sized(ftFixedWideChar, c.ColumnSize, ftWideMemo);
    case SQL_WVARCHAR: return Sized(ftWideString, c.ColumnSize, ftWideMemo);
    case SQL_LONGVARCHAR: return Plain(ftMemo);
    case SQL_WLONGVARCHAR: return Plain(ftWideMemo);
    case SQL_BINARY: return Sized(ftBytes, c.ColumnSize, ftBlob);
    case SQL_VARBINARY: return Sized(ftVarBytes, c.ColumnSize, ftBlob);
    case SQL_LONGVARBINARY: return Plain(ftBlob);
    case SQL_TYPE_DATE: case SQL_DATE: return Plain(ftDate);
    case SQL_TYPE_TIME: case SQL_TIME: return Plain(ftTime);
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return Plain(ftDateTime);
    case SQL_GUID: return Plain(ftGuid, 38);
    case kSqlSsUdt: return Plain(ftBlob);
    case kSqlSsXml: return Plain(ftWideMemo);
    case kSqlSsTime2: return Plain(ftTime);
    case kSqlSsVariant: return Plain(ftVariant);
    case kSqlSsTimestampOffset: return Plain(ftWideString, 34);
    default: return Plain(ftUnknown);
    }
}

// The name is tried before the type code because it tells more: money would otherwise pass as a
// plain decimal. An unlisted name ends in BySqlType, which gets the untouched description.
TOdbcFieldInfo SqlServerColumn(const TOdbcColumnDesc& c) {
    std::string name = Lower(c.TypeName);
    // "int identity", "bigint identity", "numeric() identity"
    bool identity = Contains(name, " identity");
    // Without this cut "int identity" would match no name below. The flag matters only for int; a
    // "bigint identity" column is still ftLargeint.
    if (identity)
        name = name.substr(0, name.find(" identity"));
    // Drivers may add the size: "decimal(18,4)".
    if (size_t paren = name.find('('); paren != std::string::npos)
        name = name.substr(0, paren);
    if (name == "tinyint") return Plain(ftWord);
    if (name == "smallint") return Plain(ftSmallint);
    if (name == "int") return Plain(identity || c.AutoIncrement ? ftAutoInc : ftInteger);
    if (name == "bigint") return Plain(ftLargeint);
    if (name == "bit") return Plain(ftBoolean);
    if (name == "decimal" || name == "numeric")
        return Decimal(ClampSize(c.ColumnSize), c.DecimalDigits);
    if (name == "money" || name == "smallmoney") return Plain(ftCurrency);
    if (name == "real") return Single();
    if (name == "float") return Plain(ftFloat);
    if (name == "char") return Sized(ftFixedChar, c.ColumnSize, ftMemo);
    if (name == "varchar") return Sized(ftString, c.ColumnSize, ftMemo);
    if (name == "nchar") return Sized(ftFixedWideChar, c.ColumnSize, ftWideMemo);
    if (name == "nvarchar") return Sized(ftWideString, c.ColumnSize, ftWideMemo);
    if (name == "sysname") return Plain(ftWideString, 128);
    if (name == "text") return Plain(ftMemo);
    if (name == "ntext" || name == "xml") return Plain(ftWideMemo);
    if (name == "binary") return Sized(ftBytes, c.ColumnSize, ftBlob);
    if (name == "varbinary") return Sized(ftVarBytes, c.ColumnSize, ftBlob);
    if (name == "image") return Plain(ftBlob);
    // In SQL Server "timestamp" is an 8-byte row version, not a point in time, unlike in
    // SQLiteColumn.
    if (name == "timestamp" || name == "rowversion") return Plain(ftBytes, 8);
    if (name == "date") return Plain(ftDate);
    if (name == "time") return Plain(ftTime);
    if (name == "datetime" || name == "datetime2" || name == "smalldatetime") return Plain(ftDateTime);
    // Text of the form "2024-01-31 12:34:56.1234567 +02:00" is 34 characters long.
    if (name == "datetimeoffset") return Plain(ftWideString, 34);
    if (name == "uniqueidentifier") return Plain(ftGuid, 38);
    if (name == "sql_variant") return Plain(ftVariant);
    return BySqlType(c);
}

// The numbers in "decimal(12,3)"; false when there are none.
bool DeclaredSize(const std::string& type, int& first, int& second) {
    size_t open = type.find('(');
    if (open == std::string::npos)
        return false;
    char* end = nullptr;
    long a = std::strtol(type.c_str() + open + 1, &end, 10);
    // No digits after the parenthesis, as in "varchar(max)": the caller then uses the reported
    // column size.
    if (end == type.c_str() + open + 1)
        return false;
    first = static_cast<int>(a);
    second = 0;
    while (*end == ' ')
        ++end;
    if (*end == ',')
        second = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    return true;
}

// Tests look for parts of the name and the first match wins, so their order matters: "datetime"
// also contains "date" and "time", and "timestamp" contains "time".
TOdbcFieldInfo SQLiteColumn(const TOdbcColumnDesc& c) {
    std::string t = Lower(c.TypeName);
    // The driver may report the declared size in the name or only as the
    // column size ("varchar(40)" or "varchar" with size 40).
    int a = 0, b = 0;
    if (!DeclaredSize(t, a, b)) {
        a = ClampSize(c.ColumnSize);
        b = c.DecimalDigits;
    }
    if (Contains(t, "bool")) return Plain(ftBoolean);
    if (Contains(t, "int")) return Plain(ftLargeint);
    if (Contains(t, "datetime") || Contains(t, "timestamp")) return Plain(ftDateTime);
    if (Contains(t, "date")) return Plain(ftDate);
    if (Contains(t, "time")) return Plain(ftTime);
    // With no size known, precision 38 and scale 10 make the field ftFMTBcd; "decimal(12,3)" gives
    // ftBCD with Size 3.
    if (Contains(t, "decimal") || Contains(t, "numeric") || Contains(t, "money"))
        return a > 0 ? Decimal(a, b) : Decimal(38, 10);
    if (Contains(t, "real") || Contains(t, "floa") || Contains(t, "doub")) return Plain(ftFloat);
    if (Contains(t, "clob") || Contains(t, "text")) return Plain(ftWideMemo);
    if (Contains(t, "char")) return a > 0 && a <= 4000 ? Plain(ftWideString, a) : Plain(ftWideMemo);
    // An empty type name reaches this line because no earlier word can match it; SQLite gives
    // expressions no declared type.
    if (t.empty() || Contains(t, "blob")) return Plain(ftBlob);
    return Plain(ftWideMemo);
}

}  // namespace

TOdbcFieldInfo OdbcColumnToField(const TOdbcColumnDesc& column, TOdbcDialect dialect) {
    switch (dialect) {
    case TOdbcDialect::SqlServer: return SqlServerColumn(column);
    case TOdbcDialect::SQLite: return SQLiteColumn(column);
    case TOdbcDialect::Generic: break;
    }
    return BySqlType(column);
}
