#pragma once
// The MySQL scanners: token kinds shared with the MySQL grammar, and the
// tables that drive the base automaton. MYSQLScanner reads double-quoted
// texts as strings, MYSQLANSIScanner (the server's ANSI_QUOTES mode) as
// names; they differ in nothing else.
//
// As the server reads them: '#' and "-- " comments ("--" followed by a
// blank, a control character or the end of the text; "3--1" is 3 - -1),
// block comments that do not nest, and "/*! ... */" (with or without a
// version number after the '!') whose text is read as statement text. A
// backslash in a string takes the next character into it ('It\'s'); N'...',
// _charset'...', X'...' and B'...' written without a blank are one literal.

#include "querybuilder/core/vtScanner.h"

namespace mysql {

// The keywords in kind order: kinds from 11, the symbols' kinds skipped.
// The third column is the keyword's text; "~" is a keyword (TILDE).
#define TW_MYSQL_KEYWORDS(X) \
    X(AVG, 11, "avg") X(GROUP_CONCAT, 12, "group_concat") X(MIN, 13, "min") X(MAX, 14, "max") \
    X(SUM, 15, "sum") X(BIT_AND, 16, "bit_and") X(BIT_OR, 17, "bit_or") X(BIT_XOR, 18, "bit_xor") \
    X(STD, 19, "std") X(STDDEV, 20, "stddev") X(STDDEV_POP, 21, "stddev_pop") X(STDDEV_SAMP, 22, "stddev_samp") \
    X(VAR_POP, 23, "var_pop") X(VAR_SAMP, 24, "var_samp") X(VARIANCE, 25, "variance") X(COUNT, 26, "count") \
    X(ADD, 27, "add") X(ALL, 28, "all") X(ALTER, 29, "alter") X(ANALYZE, 30, "analyze") \
    X(AND, 31, "and") X(AS, 32, "as") X(ASC, 33, "asc") X(ASENSITIVE, 34, "asensitive") \
    X(BEFORE, 35, "before") X(BETWEEN, 36, "between") X(BIGINT, 37, "bigint") X(BINARY, 38, "binary") \
    X(BLOB, 39, "blob") X(BOTH, 40, "both") X(BY, 41, "by") X(CALL, 42, "call") \
    X(CASCADE, 43, "cascade") X(CASE, 44, "case") X(CHANGE, 45, "change") X(CHAR, 46, "char") \
    X(CHARACTER, 47, "character") X(CHECK, 48, "check") X(COLLATE, 49, "collate") X(COLUMN, 50, "column") \
    X(CONDITION, 51, "condition") X(CONSTRAINT, 52, "constraint") X(CONTINUE, 53, "continue") X(CONVERT, 54, "convert") \
    X(CREATE, 55, "create") X(CROSS, 56, "cross") X(CURRENT_DATE, 57, "current_date") X(CURRENT_TIME, 58, "current_time") \
    X(CURRENT_TIMESTAMP, 59, "current_timestamp") X(CURRENT_USER, 60, "current_user") X(CURSOR, 61, "cursor") X(DATABASE, 62, "database") \
    X(DATABASES, 63, "databases") X(DAY_HOUR, 64, "day_hour") X(DAY_MICROSECOND, 65, "day_microsecond") X(DAY_MINUTE, 66, "day_minute") \
    X(DAY_SECOND, 67, "day_second") X(DEC, 68, "dec") X(DECIMAL, 69, "decimal") X(DECLARE, 70, "declare") \
    X(DEFAULT, 71, "default") X(DELAYED, 72, "delayed") X(DELETE, 73, "delete") X(DESC, 74, "desc") \
    X(DESCRIBE, 75, "describe") X(DETERMINISTIC, 76, "deterministic") X(DISTINCT, 77, "distinct") X(DISTINCTROW, 78, "distinctrow") \
    X(DIV, 79, "div") X(DOUBLE, 80, "double") X(DROP, 81, "drop") X(DUAL, 82, "dual") \
    X(EACH, 83, "each") X(ELSE, 84, "else") X(ELSEIF, 85, "elseif") X(ENCLOSED, 86, "enclosed") \
    X(ESCAPED, 87, "escaped") X(EXISTS, 88, "exists") X(EXIT, 89, "exit") X(EXPLAIN, 90, "explain") \
    X(FALSE, 91, "false") X(FETCH, 92, "fetch") X(FLOAT, 93, "float") X(FLOAT4, 94, "float4") \
    X(FLOAT8, 95, "float8") X(FOR, 96, "for") X(FORCE, 97, "force") X(FOREIGN, 98, "foreign") \
    X(FROM, 99, "from") X(FULLTEXT, 100, "fulltext") X(GRANT, 101, "grant") X(GROUP, 102, "group") \
    X(HAVING, 103, "having") X(HIGH_PRIORITY, 104, "high_priority") X(HOUR_MICROSECOND, 105, "hour_microsecond") X(HOUR_MINUTE, 106, "hour_minute") \
    X(HOUR_SECOND, 107, "hour_second") X(IGNORE, 108, "ignore") X(IN, 109, "in") X(INDEX, 110, "index") \
    X(INFILE, 111, "infile") X(INNER, 112, "inner") X(INOUT, 113, "inout") X(INSENSITIVE, 114, "insensitive") \
    X(INSERT, 115, "insert") X(INT, 116, "int") X(INT1, 117, "int1") X(INT2, 118, "int2") \
    X(INT3, 119, "int3") X(INT4, 120, "int4") X(INT8, 121, "int8") X(INTEGER, 122, "integer") \
    X(INTERVAL, 123, "interval") X(INTO, 124, "into") X(IS, 125, "is") X(ITERATE, 126, "iterate") \
    X(JOIN, 127, "join") X(KEY, 128, "key") X(KEYS, 129, "keys") X(KILL, 130, "kill") \
    X(LEADING, 131, "leading") X(LEAVE, 132, "leave") X(LEFT, 133, "left") X(LIKE, 134, "like") \
    X(LIMIT, 135, "limit") X(LINES, 136, "lines") X(LOAD, 137, "load") X(LOCALTIME, 138, "localtime") \
    X(LOCALTIMESTAMP, 139, "localtimestamp") X(LOCK, 140, "lock") X(LONG, 141, "long") X(LONGBLOB, 142, "longblob") \
    X(LONGTEXT, 143, "longtext") X(LOOP, 144, "loop") X(LOW_PRIORITY, 145, "low_priority") X(MATCH, 146, "match") \
    X(MEDIUMBLOB, 147, "mediumblob") X(MEDIUMINT, 148, "mediumint") X(MEDIUMTEXT, 149, "mediumtext") X(MIDDLEINT, 150, "middleint") \
    X(MINUTE_MICROSECOND, 151, "minute_microsecond") X(MINUTE_SECOND, 152, "minute_second") X(MOD, 153, "mod") X(MODIFIES, 154, "modifies") \
    X(NATURAL, 155, "natural") X(NOT, 156, "not") X(NO_WRITE_TO_BINLOG, 157, "no_write_to_binlog") X(NULL, 158, "null") \
    X(NUMERIC, 159, "numeric") X(ON, 160, "on") X(OPTIMIZE, 161, "optimize") X(OPTION, 162, "option") \
    X(OPTIONALLY, 163, "optionally") X(OR, 164, "or") X(ORDER, 165, "order") X(OUT, 166, "out") \
    X(OUTER, 167, "outer") X(OUTFILE, 168, "outfile") X(PRECISION, 169, "precision") X(PRIMARY, 170, "primary") \
    X(PROCEDURE, 171, "procedure") X(PURGE, 172, "purge") X(RAID0, 173, "raid0") X(READ, 174, "read") \
    X(READS, 175, "reads") X(REAL, 176, "real") X(REFERENCES, 177, "references") X(REGEXP, 178, "regexp") \
    X(RELEASE, 179, "release") X(RENAME, 180, "rename") X(REPEAT, 181, "repeat") X(REPLACE, 182, "replace") \
    X(REQUIRE, 183, "require") X(RESTRICT, 184, "restrict") X(RETURN, 185, "return") X(REVOKE, 186, "revoke") \
    X(RIGHT, 187, "right") X(RLIKE, 188, "rlike") X(SCHEMA, 189, "schema") X(SCHEMAS, 190, "schemas") \
    X(SECOND_MICROSECOND, 191, "second_microsecond") X(SELECT, 192, "select") X(SENSITIVE, 193, "sensitive") X(SEPARATOR, 194, "separator") \
    X(SET, 195, "set") X(SHOW, 196, "show") X(SMALLINT, 197, "smallint") X(SONAME, 198, "soname") \
    X(SPATIAL, 199, "spatial") X(SPECIFIC, 200, "specific") X(SQL, 201, "sql") X(SQLEXCEPTION, 202, "sqlexception") \
    X(SQLSTATE, 203, "sqlstate") X(SQLWARNING, 204, "sqlwarning") X(SQL_BIG_RESULT, 205, "sql_big_result") X(SQL_CALC_FOUND_ROWS, 206, "sql_calc_found_rows") \
    X(SQL_SMALL_RESULT, 207, "sql_small_result") X(SSL, 208, "ssl") X(STARTING, 209, "starting") X(STRAIGHT_JOIN, 210, "straight_join") \
    X(TABLE, 211, "table") X(TERMINATED, 212, "terminated") X(THEN, 213, "then") X(TINYBLOB, 214, "tinyblob") \
    X(TINYINT, 215, "tinyint") X(TINYTEXT, 216, "tinytext") X(TO, 217, "to") X(TRAILING, 218, "trailing") \
    X(TRIGGER, 219, "trigger") X(TRUE, 220, "true") X(UNDO, 221, "undo") X(UNION, 222, "union") \
    X(UNIQUE, 223, "unique") X(UNLOCK, 224, "unlock") X(UNSIGNED, 225, "unsigned") X(UPDATE, 226, "update") \
    X(USAGE, 227, "usage") X(USE, 228, "use") X(USING, 229, "using") X(UTC_DATE, 230, "utc_date") \
    X(UTC_TIME, 231, "utc_time") X(UTC_TIMESTAMP, 232, "utc_timestamp") X(VALUES, 233, "values") X(VARBINARY, 234, "varbinary") \
    X(VARCHAR, 235, "varchar") X(VARCHARACTER, 236, "varcharacter") X(VARYING, 237, "varying") X(WHEN, 238, "when") \
    X(WHERE, 239, "where") X(WHILE, 240, "while") X(WITH, 241, "with") X(WRITE, 242, "write") \
    X(X509, 243, "x509") X(XOR, 244, "xor") X(YEAR_MONTH, 245, "year_month") X(ZEROFILL, 246, "zerofill") \
    X(ACTION, 247, "action") X(BIT, 248, "bit") X(DATE, 249, "date") X(ENUM, 250, "enum") \
    X(NO, 251, "no") X(TEXT, 252, "text") X(TIME, 253, "time") X(TIMESTAMP, 254, "timestamp") \
    X(SHARE, 259, "share") X(MODE, 260, "mode") X(OFFSET, 261, "offset") X(SQL_BUFFER_RESULT, 262, "sql_buffer_result") \
    X(SQL_CACHE, 263, "sql_cache") X(SQL_NO_CACHE, 264, "sql_no_cache") X(FIELDS, 265, "fields") X(DUMPFILE, 266, "dumpfile") \
    X(ROLLUP, 267, "rollup") X(FULL, 270, "full") X(ESCAPE, 272, "escape") X(SOME, 273, "some") \
    X(ANY, 274, "any") X(TILDE, 279, "~") X(MICROSECOND, 280, "microsecond") X(SECOND, 281, "second") \
    X(MINUTE, 282, "minute") X(HOUR, 283, "hour") X(DAY, 284, "day") X(WEEK, 285, "week") \
    X(MONTH, 286, "month") X(QUARTER, 287, "quarter") X(YEAR, 288, "year") X(EXTRACT, 289, "extract") \
    X(TIMEZONE_HOUR, 290, "timezone_hour") X(TIMEZONE_MINUTE, 291, "timezone_minute") X(END, 292, "end") X(BOOL, 293, "bool") \
    X(BOOLEAN, 294, "boolean") X(DATETIME, 295, "datetime") X(GEOMETRY, 296, "geometry") X(POINT, 297, "point") \
    X(LINESTRING, 298, "linestring") X(POLYGON, 299, "polygon") X(MULTIGEOMETRY, 300, "multigeometry") X(MULTIPOINT, 301, "multipoint") \
    X(MULTILINESTRING, 302, "multilinestring") X(MULTIPOLYGON, 303, "multipolygon") X(NCHAR, 304, "nchar") X(NVARCHAR, 305, "nvarchar") \
    X(NATIONAL, 306, "national") X(FIXED, 307, "fixed") X(CAST, 308, "cast") X(F_CONNECTIONS, 310, "f_connections") \
    X(F_CPU_BUSY, 311, "f_cpu_busy") X(F_CURSOR_ROWS, 312, "f_cursor_rows") X(F_DATEFIRST, 313, "f_datefirst") X(F_DBTS, 314, "f_dbts") \
    X(F_ERROR, 315, "f_error") X(F_FETCH_STATUS, 316, "f_fetch_status") X(F_IDENTITY, 317, "f_identity") X(F_IDLE, 318, "f_idle") \
    X(F_IO_BUSY, 319, "f_io_busy") X(F_LANGID, 320, "f_langid") X(F_LANGUAGE, 321, "f_language") X(F_LOCK_TIMEOUT, 322, "f_lock_timeout") \
    X(F_MAX_CONNECTIONS, 323, "f_max_connections") X(F_MAX_PRECISION, 324, "f_max_precision") X(F_NESTLEVEL, 325, "f_nestlevel") X(F_OPTIONS, 326, "f_options") \
    X(F_PACK_RECEIVED, 327, "f_pack_received") X(F_PACK_SENT, 328, "f_pack_sent") X(F_PACKET_ERRORS, 329, "f_packet_errors") X(F_PROCID, 330, "f_procid") \
    X(F_REMSERVER, 331, "f_remserver") X(F_ROWCOUNT, 332, "f_rowcount") X(F_SERVERNAME, 333, "f_servername") X(F_SERVICENAME, 334, "f_servicename") \
    X(F_SPID, 335, "f_spid") X(F_TEXTSIZE, 336, "f_textsize") X(F_TIMETICKS, 337, "f_timeticks") X(F_TOTAL_ERRORS, 338, "f_total_errors") \
    X(F_TOTAL_READ, 339, "f_total_read") X(F_TOTAL_WRITE, 340, "f_total_write") X(F_TRANCOUNT, 341, "f_trancount") X(F_VERSION, 342, "f_version") \
    X(STDEV, 343, "stdev")

enum TokenKind : int {
    myEOF = 0,
    myInteger = 1,
    myReal = 2,
    myDateTimeEscape = 3,
    myIdentifier = 4,
    myQuotedIdentifier = 5,  // `name`
    myHexNumber = 6,         // 0x1F, and X'1F' and B'101' with their prefix
    myString = 7,
    myQuestionParameter = 8,
    myColonParameter = 9,
    myAtVariable = 10,
    // symbols
    mySemicolon = 255,
    myComma = 256,
    myLParen = 257,
    myRParen = 258,
    myStar = 268,
    myDotStar = 269,
    myEq = 271,
    myPlus = 275,
    myMinus = 276,
    mySlash = 277,
    myPercent = 278,
    myDot = 309,
    myNe = 344,
    myBangEq = 345,
    myLe = 346,
    myBangGt = 347,
    myLt = 348,
    myGe = 349,
    myBangLt = 350,
    myGt = 351,
    myNullSafeEq = 352,  // <=>
    myNoSymbol = 353,
    // the ANSI-quotes scanner only: "name"
    myDoubleQuotedIdentifier = 354,
#define TW_MYSQL_KEYWORD_KIND(name, kind, text) my##name = kind,
    TW_MYSQL_KEYWORDS(TW_MYSQL_KEYWORD_KIND)
#undef TW_MYSQL_KEYWORD_KIND
};

constexpr int KeywordCount = 321;

struct KeywordEntry {
    const char* Text;
    int Kind;
};
extern const KeywordEntry Keywords[KeywordCount];

// Whether the server reserves the word in some version of it (compared
// without case), so that a quoted name so spelled keeps its quotes.
bool IsReservedWord(const std::string& text);

}  // namespace mysql

class MYSQLScanner : public TvtBaseScanner {
public:
    MYSQLScanner() = default;
    // Whether the last text scanned held "/*!" with a version number after
    // it, or MariaDB's "/*M!": code that some servers run and others skip.
    bool ReadVersionedCode() const { return versionedCode_; }

protected:
    explicit MYSQLScanner(bool ansiQuotes) : ansiQuotes_(ansiQuotes) {}
    void InitStartTable() override;
    void TextLoaded() override { versionedCode_ = false; }
    void NextToken(TvtToken& token) override;
    int ScanBlockComment() override;
    int ScanLineComment() override;

private:
    // The byte `ahead` bytes after the next character (1: the one right
    // after it), or 0 past the end of the text.
    unsigned char ByteAfterNext(size_t ahead) const;

    bool ansiQuotes_ = false;
    // Inside "/*! ... */" or "/*M! ... */": where it opened, for the error
    // when it never closes.
    bool inServerComment_ = false;
    bool versionedCode_ = false;
    TvtToken serverCommentStart_;
    size_t serverCommentByte_ = 0;
};
