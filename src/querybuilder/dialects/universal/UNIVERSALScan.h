#pragma once
// The universal scanner: one scanner for every server the universal dialect
// stands for, so it takes the identifier quoting of all of them (brackets,
// double quotes, backquotes) and "||". Token kinds shared with the universal
// grammar; keywords are found by the base's hash on the lower-cased text;
// block comments do not nest. '?', ':' and '@' are plain symbols: a name
// after one of them is a token of its own.

#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

namespace universal {

using sql92::KeywordEntry;

// The 100 keywords in kind order, which is the grammar's order; the kinds
// skip the symbols' numbers. "~" is the identifier made of the tilde alone.
#define TW_UNIVERSAL_KEYWORDS(X)                                                                                      \
    X(AVG, "avg", 12) X(MIN, "min", 13) X(MAX, "max", 14) X(SUM, "sum", 15) X(COUNT, "count", 16)                     \
    X(LIKE, "like", 17) X(BETWEEN, "between", 18) X(IN, "in", 19) X(ORDER, "order", 21) X(BY, "by", 22)               \
    X(ASC, "asc", 23) X(DESC, "desc", 24) X(UNION, "union", 25) X(EXCEPT, "except", 26)                               \
    X(INTERSECT, "intersect", 27) X(ALL, "all", 28) X(WHERE, "where", 31) X(HAVING, "having", 32)                     \
    X(SELECT, "select", 33) X(DISTINCT, "distinct", 34) X(GROUP, "group", 35) X(AS, "as", 39) X(FROM, "from", 40)     \
    X(CROSS, "cross", 41) X(JOIN, "join", 42) X(INNER, "inner", 43) X(LEFT, "left", 44) X(RIGHT, "right", 45)         \
    X(FULL, "full", 46) X(OUTER, "outer", 47) X(ON, "on", 48) X(OR, "or", 49) X(AND, "and", 50) X(NOT, "not", 51)     \
    X(TRUE, "true", 52) X(FALSE, "false", 53) X(IS, "is", 54) X(NULL, "null", 55) X(ESCAPE, "escape", 56)             \
    X(EXISTS, "exists", 57) X(SOME, "some", 58) X(ANY, "any", 59) X(TILDE, "~", 65) X(YEAR, "year", 69)               \
    X(MONTH, "month", 70) X(DAY, "day", 71) X(HOUR, "hour", 72) X(MINUTE, "minute", 73) X(CASE, "case", 74)           \
    X(WHEN, "when", 75) X(THEN, "then", 76) X(ELSE, "else", 77) X(END, "end", 78) X(INT, "int", 79)                   \
    X(INTEGER, "integer", 80) X(SMALLINT, "smallint", 81) X(REAL, "real", 82) X(DOUBLE, "double", 83)                 \
    X(PRECISION, "precision", 84) X(DATE, "date", 85) X(NATIONAL, "national", 86) X(CHAR, "char", 87)                 \
    X(CHARACTER, "character", 88) X(VARYING, "varying", 89) X(VARCHAR, "varchar", 90) X(NCHAR, "nchar", 91)           \
    X(BIT, "bit", 92) X(FLOAT, "float", 93) X(DECIMAL, "decimal", 94) X(DEC, "dec", 95) X(NUMERIC, "numeric", 96)     \
    X(TIME, "time", 97) X(TIMESTAMP, "timestamp", 98) X(WITH, "with", 99) X(ZONE, "zone", 100)                        \
    X(INTERVAL, "interval", 101) X(TO, "to", 102) X(SECOND, "second", 103) X(CAST, "cast", 104)                       \
    X(SUBSTRING, "substring", 105) X(FOR, "for", 106) X(POSITION, "position", 107)                                    \
    X(CHAR_LENGTH, "char_length", 108) X(CHARACTER_LENGTH, "character_length", 109)                                   \
    X(OCTET_LENGTH, "octet_length", 110) X(BIT_LENGTH, "bit_length", 111) X(EXTRACT, "extract", 112)                  \
    X(UPPER, "upper", 113) X(LOWER, "lower", 114) X(CONVERT, "convert", 115) X(TRANSLATE, "translate", 116)           \
    X(TRIM, "trim", 117) X(CURRENT_TIME, "current_time", 118) X(CURRENT_TIMESTAMP, "current_timestamp", 119)          \
    X(MICROSECOND, "microsecond", 120) X(NULLIF, "nullif", 121) X(COALESCE, "coalesce", 122)                          \
    X(CURRENT_USER, "current_user", 123) X(SESSION_USER, "session_user", 124) X(SYSTEM_USER, "system_user", 125)

enum TokenKind : int {
    unEOF = 0,
    unInteger = 1,
    unReal = 2,
    unDateTimeEscape = 3,
    unIdentifier = 4,
    unBracketedIdentifier = 5,
    unQuotedIdentifier = 6,
    unBackquotedIdentifier = 7,
    unHexNumber = 8,
    unString = 9,
    // symbols
    unDot = 10,
    unComma = 11,
    unSemicolon = 20,
    unLParen = 29,
    unRParen = 30,
    unStar = 36,
    unEq = 37,
    unDotStar = 38,
    unPlus = 60,
    unMinus = 61,
    unConcat = 62,
    unSlash = 63,
    unPercent = 64,
    unQuestion = 66,
    unColon = 67,
    unAt = 68,
    unNe = 126,
    unBangEq = 127,
    unLe = 128,
    unBangGt = 129,
    unLt = 130,
    unGe = 131,
    unBangLt = 132,
    unGt = 133,
    unNoSymbol = 134,
#define TW_UNIVERSAL_KEYWORD_KIND(name, text, kind) un##name = kind,
    TW_UNIVERSAL_KEYWORDS(TW_UNIVERSAL_KEYWORD_KIND)
#undef TW_UNIVERSAL_KEYWORD_KIND
};

// The keyword texts in kind order, lower case, with their kinds.
extern const KeywordEntry Keywords[100];

}  // namespace universal

class UNIVERSALScanner : public TvtBaseScanner {
protected:
    void InitStartTable() override;
};
