#pragma once
// The Access (Jet) scanner: token kinds shared with the Access grammar, and
// the tables that drive the base automaton. Double-quoted texts are strings,
// #...# a date, '!' a name separator; END-EXEC is one token of its own.
// Block comments do not nest, and an unclosed one is bad input at its start.

#include "querybuilder/core/vtScanner.h"

namespace jetsql {

// The keywords in kind order: the nine aggregate words, the others in list
// order (110 is END-EXEC, not a keyword), and the five numbered among the
// symbols. Four entries are single words as Jet lists them (ININDEX,
// OFOLEOBJECT, ONONLY, ORORDER), so "of", "only", "index" and "oleobject"
// stay plain names.
#define TW_ACCESS_KEYWORDS(X) \
    X(AVG, 11) X(MIN, 12) X(MAX, 13) X(SUM, 14) X(COUNT, 15) \
    X(STDEV, 16) X(STDEVP, 17) X(VAR, 18) X(VARP, 19) X(ABSOLUTE, 20) \
    X(ACTION, 21) X(ADD, 22) X(ADMINDB, 23) X(ALL, 24) X(ALLOCATE, 25) \
    X(ALPHANUMERIC, 26) X(ALTER, 27) X(AND, 28) X(ANY, 29) X(ARE, 30) \
    X(AS, 31) X(ASC, 32) X(ASSERTION, 33) X(AT, 34) X(AUTHORIZATION, 35) \
    X(AUTOINCREMENT, 36) X(BAND, 37) X(BEGIN, 38) X(BETWEEN, 39) X(BINARY, 40) \
    X(BIT, 41) X(BIT_LENGTH, 42) X(BNOT, 43) X(BOR, 44) X(BOTH, 45) \
    X(BXOR, 46) X(BY, 47) X(BYTE, 48) X(CASCADE, 49) X(CASCADED, 50) \
    X(CASE, 51) X(CAST, 52) X(CATALOG, 53) X(CHAR, 54) X(CHARACTER, 55) \
    X(CHAR_LENGTH, 56) X(CHARACTER_LENGTH, 57) X(CHECK, 58) X(CLOSE, 59) X(COALESCE, 60) \
    X(COLLATE, 61) X(COLLATION, 62) X(COLUMN, 63) X(COMMIT, 64) X(COMP, 65) \
    X(COMPRESSION, 66) X(CONNECT, 67) X(CONNECTION, 68) X(CONSTRAINT, 69) X(CONSTRAINTS, 70) \
    X(CONTAINER, 71) X(CONTINUE, 72) X(CONVERT, 73) X(CORRESPONDING, 74) X(COUNTER, 75) \
    X(CREATE, 76) X(CREATEDB, 77) X(CROSS, 78) X(CURRENCY, 79) X(CURRENT, 80) \
    X(CURRENT_DATE, 81) X(CURRENT_TIME, 82) X(CURRENT_TIMESTAMP, 83) X(CURRENT_USER, 84) X(CURSOR, 85) \
    X(DATABASE, 86) X(DATE, 87) X(DATETIME, 88) X(DAY, 89) X(DEALLOCATE, 90) \
    X(DEC, 91) X(DECIMAL, 92) X(DECLARE, 93) X(DEFAULT, 94) X(DEFERRABLE, 95) \
    X(DEFERRED, 96) X(DELETE, 97) X(DESC, 98) X(DESCRIBE, 99) X(DESCRIPTOR, 100) \
    X(DIAGNOSTICS, 101) X(DISALLOW, 102) X(DISCONNECT, 103) X(DISTINCT, 104) X(DOMAIN, 105) \
    X(DOUBLE, 106) X(DROP, 107) X(ELSE, 108) X(END, 109) X(ESCAPE, 111) \
    X(EXCEPT, 112) X(EXCEPTION, 113) X(EXCLUSIVECONNECT, 114) X(EXEC, 115) X(EXECUTE, 116) \
    X(EXISTS, 117) X(EXTERNAL, 118) X(EXTRACT, 119) X(FALSE, 120) X(FETCH, 121) \
    X(FIRST, 122) X(FLOAT, 123) X(FLOAT4, 124) X(FLOAT8, 125) X(FOR, 126) \
    X(FOREIGN, 127) X(FOUND, 128) X(FROM, 129) X(FULL, 130) X(GENERAL, 131) \
    X(GET, 132) X(GLOBAL, 133) X(GO, 134) X(GOTO, 135) X(GRANT, 136) \
    X(GROUP, 137) X(GUID, 138) X(HAVING, 139) X(HOUR, 140) X(IDENTITY, 141) \
    X(IEEEDOUBLE, 142) X(IEEESINGLE, 143) X(IGNORE, 144) X(IMAGE, 145) X(IMMEDIATE, 146) \
    X(IN, 147) X(ININDEX, 148) X(INDICATOR, 149) X(INHERITABLE, 150) X(INITIALLY, 151) \
    X(INNER, 152) X(INPUT, 153) X(INSENSITIVE, 154) X(INSERT, 155) X(INT, 156) \
    X(INTEGER, 157) X(INTEGER1, 158) X(INTEGER2, 159) X(INTEGER4, 160) X(INTERSECT, 161) \
    X(INTERVAL, 162) X(INTO, 163) X(IS, 164) X(ISOLATION, 165) X(JOIN, 166) \
    X(KEY, 167) X(LANGUAGE, 168) X(LAST, 169) X(LEADING, 170) X(LEFT, 171) \
    X(LEVEL, 172) X(LIKE, 173) X(LOCAL, 174) X(LOGICAL, 175) X(LOGICAL1, 176) \
    X(LONG, 177) X(LONGBINARY, 178) X(LONGCHAR, 179) X(LONGTEXT, 180) X(LOWER, 181) \
    X(MATCH, 182) X(MEMO, 183) X(MINUTE, 184) X(MODULE, 185) X(MONEY, 186) \
    X(MONTH, 187) X(NAMES, 188) X(NATIONAL, 189) X(NATURAL, 190) X(NCHAR, 191) \
    X(NEXT, 192) X(NO, 193) X(NOT, 194) X(NOTE, 195) X(NULL, 196) \
    X(NULLIF, 197) X(NUMBER, 198) X(NUMERIC, 199) X(OBJECT, 200) X(OCTET_LENGTH, 201) \
    X(OFOLEOBJECT, 202) X(ONONLY, 203) X(OPEN, 204) X(OPTION, 205) X(ORORDER, 206) \
    X(OUTER, 207) X(OUTPUT, 208) X(OVERLAPS, 209) X(OWNERACCESS, 210) X(PAD, 211) \
    X(PARAMETERS, 212) X(PARTIAL, 213) X(PASSWORD, 214) X(PERCENT, 215) X(PIVOT, 216) \
    X(POSITION, 217) X(PRECISION, 218) X(PREPARE, 219) X(PRESERVE, 220) X(PRIMARY, 221) \
    X(PRIOR, 222) X(PRIVILEGES, 223) X(PROC, 224) X(PROCEDURE, 225) X(PUBLIC, 226) \
    X(READ, 227) X(REAL, 228) X(REFERENCES, 229) X(RELATIVE, 230) X(RESTRICT, 231) \
    X(REVOKE, 232) X(RIGHT, 233) X(ROLLBACK, 234) X(ROWS, 235) X(SCHEMA, 236) \
    X(SCROLL, 237) X(SECOND, 238) X(SECTION, 239) X(SELECT, 240) X(SELECTSCHEMA, 241) \
    X(SELECTSECURITY, 242) X(SESSION, 243) X(SESSION_USER, 244) X(SET, 245) X(SHORT, 246) \
    X(SINGLE, 247) X(SIZE, 248) X(SMALLINT, 249) X(SOME, 250) X(SPACE, 251) \
    X(SQL, 252) X(SQLCODE, 253) X(SQLERROR, 254) X(SQLSTATE, 255) X(STRING, 256) \
    X(SUBSTRING, 257) X(SYSTEM_USER, 258) X(TABLE, 259) X(TABLEID, 260) X(TEMPORARY, 261) \
    X(TEXT, 262) X(THEN, 263) X(TIME, 264) X(TIMESTAMP, 265) X(TIMEZONE_HOUR, 266) \
    X(TIMEZONE_MINUTE, 267) X(TO, 268) X(TOP, 269) X(TRAILING, 270) X(TRANSACTION, 271) \
    X(TRANSFORM, 272) X(TRANSLATE, 273) X(TRANSLATION, 274) X(TRIM, 275) X(TRUE, 276) \
    X(UNION, 277) X(UNIQUE, 278) X(UNIQUEIDENTIFIER, 279) X(UNKNOWN, 280) X(UPDATE, 281) \
    X(UPDATEIDENTITY, 282) X(UPDATEOWNER, 283) X(UPDATESECURITY, 284) X(UPPER, 285) X(USAGE, 286) \
    X(USER, 287) X(USING, 288) X(VALUE, 289) X(VALUES, 290) X(VARBINARY, 291) \
    X(VARCHAR, 292) X(VARYING, 293) X(VIEW, 294) X(WHEN, 295) X(WHENEVER, 296) \
    X(WHERE, 297) X(WITH, 298) X(WORK, 299) X(WRITE, 300) X(YEAR, 301) \
    X(YES, 302) X(YESNO, 303) X(ZONE, 304) X(ORDER, 306) X(DISTINCTROW, 310) \
    X(ON, 313) X(OR, 314) X(MOD, 327)

enum TokenKind : int {
    acEOF = 0,
    acInteger = 1,
    acReal = 2,
    acIdentifier = 3,
    acBracketedIdentifier = 4,
    acHexNumber = 5,
    acString = 6,
    acDateLiteral = 7,
    acQuestionParameter = 8,
    acColonParameter = 9,
    acAtParameter = 10,
    acEND_EXEC = 110,
    // symbols
    acSemicolon = 305,
    acComma = 307,
    acLParen = 308,
    acRParen = 309,
    acStar = 311,
    acDotStar = 312,
    acEq = 315,
    acNe = 316,
    acLt = 317,
    acLe = 318,
    acGt = 319,
    acGe = 320,
    acPlus = 321,
    acMinus = 322,
    acAmp = 323,
    acSlash = 324,
    acBackslash = 325,
    acCaret = 326,
    acDot = 328,
    acBang = 329,
    acNoSymbol = 330,
#define TW_ACCESS_KEYWORD_KIND(name, kind) ac##name = kind,
    TW_ACCESS_KEYWORDS(TW_ACCESS_KEYWORD_KIND)
#undef TW_ACCESS_KEYWORD_KIND
};

constexpr int KindCount = acNoSymbol + 1;

// The keyword texts in kind order, in capitals as Jet lists them, with their
// kinds.
struct KeywordEntry {
    const char* Text;
    int Kind;
};
extern const KeywordEntry Keywords[298];

// Whether the server reserves the word in some version of it (compared
// without case), so that a quoted name so spelled keeps its quotes.
bool IsReservedWord(const std::string& text);

}  // namespace jetsql

class ACCESSScanner : public TvtBaseScanner {
protected:
    void InitStartTable() override;
};
