#pragma once
// The one table that turns an ODBC column description into a field type.
//
// SQL Server (by the driver's type name first, so both Microsoft's driver and
// FreeTDS give the same answer; SQL types where the name is unknown):
//
//   server type                       TFieldType        Size / Precision
//   tinyint                           ftWord            0
//   smallint                          ftSmallint        0
//   int                               ftInteger         0
//   int identity                      ftAutoInc         0
//   bigint (also identity)            ftLargeint        0
//   bit                               ftBoolean         0
//   decimal/numeric(p,s), p<=18,s<=4  ftBCD             s / p
//   decimal/numeric(p,s), otherwise   ftFMTBcd          s / p
//   money, smallmoney                 ftCurrency        0
//   real                              ftFloat           0 / 24 (4 bytes)
//   float                             ftFloat           0
//   char(n)                           ftFixedChar       n
//   varchar(n)                        ftString          n
//   nchar(n)                          ftFixedWideChar   n
//   nvarchar(n), sysname              ftWideString      n
//   varchar(max), text                ftMemo            0
//   nvarchar(max), ntext, xml         ftWideMemo        0
//   binary(n)                         ftBytes           n
//   varbinary(n)                      ftVarBytes        n
//   varbinary(max), image             ftBlob            0
//   timestamp, rowversion             ftBytes           8
//   date                              ftDate            0
//   time                              ftTime            0
//   datetime, datetime2, smalldatetime ftDateTime       0
//   datetimeoffset                    ftWideString      34 (the offset is kept as text)
//   uniqueidentifier                  ftGuid            38 ("{XXXXXXXX-...}")
//   sql_variant                       ftVariant         0 (read as text, or as the
//                                                         type it holds where its
//                                                         base type comes first:
//                                                         SqlVariantBaseTypeAlias)
//   anything else (CLR types ...)     by SQL type below
//
// By SQL type: SQL_BIT ftBoolean; SQL_TINYINT ftWord; SQL_SMALLINT ftSmallint;
// SQL_INTEGER ftInteger; SQL_BIGINT ftLargeint; SQL_REAL ftFloat with
// precision 24; SQL_FLOAT/DOUBLE ftFloat;
// SQL_DECIMAL/NUMERIC ftBCD or ftFMTBcd as above; SQL_CHAR ftFixedChar;
// SQL_VARCHAR ftString; SQL_WCHAR ftFixedWideChar; SQL_WVARCHAR ftWideString;
// SQL_LONGVARCHAR ftMemo; SQL_WLONGVARCHAR ftWideMemo; SQL_BINARY ftBytes;
// SQL_VARBINARY ftVarBytes; SQL_LONGVARBINARY ftBlob; SQL_TYPE_DATE ftDate;
// SQL_TYPE_TIME ftTime; SQL_TYPE_TIMESTAMP ftDateTime; SQL_GUID ftGuid;
// SQL Server's own: SQL_SS_TIME2 ftTime, SQL_SS_XML ftWideMemo, SQL_SS_VARIANT
// ftVariant, SQL_SS_TIMESTAMPOFFSET ftWideString(34), SQL_SS_UDT (hierarchyid,
// geometry, CLR types) ftBlob; any other ftUnknown. A sized text or byte kind whose size is 0 or above
// 8000 bytes becomes the matching long kind (ftMemo, ftWideMemo, ftBlob).
//
// SQLite (by the declared type, SQLite's own affinity rules, integers being
// 64-bit there):
//
//   declared type contains            TFieldType
//   "bool"                            ftBoolean
//   "int"                             ftLargeint
//   "datetime", "timestamp"           ftDateTime
//   "date"                            ftDate
//   "time"                            ftTime
//   "decimal", "numeric", "money"     ftBCD / ftFMTBcd (p,s as declared; no
//                                     p,s: ftFMTBcd 38,10 ... see the source)
//   "real", "floa", "doub"            ftFloat
//   "char", "clob", "text" with (n)   ftWideString n
//   "char", "clob", "text"            ftWideMemo
//   "blob", no type at all            ftBlob
//   anything else                     ftWideMemo (SQLite keeps it as text)

#include "platform/db/FieldType.h"

#include <string>

enum class TOdbcDialect : uint8_t { Generic, SqlServer, SQLite };

// SQL Server's own SQL types (Microsoft's msodbcsql.h; FreeTDS uses the same
// numbers).
constexpr int kSqlSsVariant = -150;
constexpr int kSqlSsUdt = -151;
constexpr int kSqlSsXml = -152;
constexpr int kSqlSsTime2 = -154;
constexpr int kSqlSsTimestampOffset = -155;

struct TOdbcColumnDesc {
    int SqlType = 0;         // SQL_... as SQLDescribeCol reports it
    std::string TypeName;    // SQL_DESC_TYPE_NAME
    long long ColumnSize = 0;
    int DecimalDigits = 0;
    bool AutoIncrement = false;
};

struct TOdbcFieldInfo {
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
};

TOdbcFieldInfo OdbcColumnToField(const TOdbcColumnDesc& column, TOdbcDialect dialect);
