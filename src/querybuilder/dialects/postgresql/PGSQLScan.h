#pragma once
// The PostgreSQL scanner: token kinds shared with the PostgreSQL grammar, and
// the tables that drive the base automaton. Keywords are found by the base's
// hash on the lower-cased identifier text; block comments nest.
//
// Three forms are read by hand before the automaton:
//   - strings in single quotes; a string followed, across blanks holding a
//     line break, by another one continues with it (the server's rule), its
//     text then the parts with a line break between them;
//   - dollar-quoted strings ($tag$ ... $tag$, the tag any characters but
//     '$'): the closing delimiter is looked up in an index of the text's '$'
//     signs built once per text, so no '$' sends the scanner over the rest of
//     the text; a '$' that closes nothing starts an identifier ("$1");
//   - runs of operator characters, ended before a comment ("--", "/*") as
//     the server ends them; a table gives the single-character runs = > < * +
//     - / % ^ ? their own kinds, every other run is an operator token.
// E'...' strings take a backslash with the character after it, as the server
// reads them, so an escaped quote does not end them.

#include <string_view>
#include <unordered_map>
#include <vector>

#include "querybuilder/core/vtScanner.h"

namespace pgsql {

enum TokenKind : int {
    pgEOF = 0,
    pgIdentifier = 1,
    pgQuotedIdentifier = 2,
    pgInteger = 3,
    pgReal = 4,
    pgHexString = 5,
    pgBitString = 6,
    pgEscapeString = 7,
    pgUnicodeString = 8,
    pgString = 9,
    pgOperator = 10,
    // symbols
    pgEq = 11,
    pgGt = 12,
    pgLt = 13,
    pgSemicolon = 25,
    pgComma = 30,
    pgLParen = 40,
    pgRParen = 41,
    pgStar = 51,
    pgDotStar = 52,
    pgPlus = 75,
    pgMinus = 76,
    pgSlash = 77,
    pgPercent = 78,
    pgCaret = 79,
    pgLBracket = 82,
    pgColon = 83,
    pgRBracket = 84,
    pgDoubleColon = 85,
    pgDot = 86,
    pgDollar = 87,
    pgQuestion = 89,
    pgNoSymbol = 213,
    // keywords
    pgNOTNULL = 14,
    pgISNULL = 15,
    pgIS = 16,
    pgAVG = 17,
    pgMIN = 18,
    pgMAX = 19,
    pgSUM = 20,
    pgCOUNT = 21,
    pgLIKE = 22,
    pgBETWEEN = 23,
    pgIN = 24,
    pgLIMIT = 26,
    pgOFFSET = 27,
    pgORDER = 28,
    pgBY = 29,
    pgASC = 31,
    pgDESC = 32,
    pgNULLS = 33,
    pgFIRST = 34,
    pgLAST = 35,
    pgUNION = 36,
    pgEXCEPT = 37,
    pgINTERSECT = 38,
    pgALL = 39,
    pgWHERE = 42,
    pgHAVING = 43,
    pgINTO = 44,
    pgTEMPORARY = 45,
    pgTEMP = 46,
    pgTABLE = 47,
    pgSELECT = 48,
    pgDISTINCT = 49,
    pgGROUP = 50,
    pgAS = 53,
    pgFROM = 54,
    pgCROSS = 55,
    pgJOIN = 56,
    pgINNER = 57,
    pgLEFT = 58,
    pgRIGHT = 59,
    pgFULL = 60,
    pgOUTER = 61,
    pgON = 62,
    pgOR = 63,
    pgAND = 64,
    pgNOT = 65,
    pgILIKE = 66,
    pgSIMILAR = 67,
    pgTO = 68,
    pgESCAPE = 69,
    pgOVERLAPS = 70,
    pgTRUE = 71,
    pgFALSE = 72,
    pgNULL = 73,
    pgUNKNOWN = 74,
    pgSOME = 80,
    pgANY = 81,
    pgEXISTS = 88,
    pgCHAR_LENGTH = 90,
    pgCHARACTER_LENGTH = 91,
    pgOCTET_LENGTH = 92,
    pgBIT_LENGTH = 93,
    pgEXTRACT = 94,
    pgTIMEZONE_HOUR = 95,
    pgTIMEZONE_MINUTE = 96,
    pgSECOND = 97,
    pgYEAR = 98,
    pgMONTH = 99,
    pgDAY = 100,
    pgHOUR = 101,
    pgMINUTE = 102,
    pgBIGINT = 103,
    pgINT8 = 104,
    pgBIGSERIAL = 105,
    pgSERIAL8 = 106,
    pgINT = 107,
    pgINT4 = 108,
    pgINTEGER = 109,
    pgBOOL = 110,
    pgBOOLEAN = 111,
    pgBOX = 112,
    pgBYTEA = 113,
    pgCIDR = 114,
    pgCIRCLE = 115,
    pgDATE = 116,
    pgDOUBLE = 117,
    pgPRECISION = 118,
    pgFLOAT8 = 119,
    pgINET = 120,
    pgLINE = 121,
    pgLSEG = 122,
    pgMACADDR = 123,
    pgMONEY = 124,
    pgPATH = 125,
    pgPOINT = 126,
    pgPOLYGON = 127,
    pgREAL = 128,
    pgFLOAT4 = 129,
    pgSMALLINT = 130,
    pgINT2 = 131,
    pgSERIAL = 132,
    pgSERIAL4 = 133,
    pgTEXT = 134,
    pgTIME = 135,
    pgTIMETZ = 136,
    pgTIMESTAMP = 137,
    pgTIMESTAMPTZ = 138,
    pgBIT = 139,
    pgVARYING = 140,
    pgVARBIT = 141,
    pgCHAR = 142,
    pgCHARACTER = 143,
    pgINTERVAL = 144,
    pgFLOAT = 145,
    pgNCHAR = 146,
    pgNVARCHAR = 147,
    pgVARCHAR = 148,
    pgBINARY = 149,
    pgVARBINARY = 150,
    pgDECIMAL = 151,
    pgNUMERIC = 152,
    pgWITHOUT = 153,
    pgWITH = 154,
    pgZONE = 155,
    pgOPERATOR = 156,
    pgCASE = 157,
    pgWHEN = 158,
    pgTHEN = 159,
    pgELSE = 160,
    pgEND = 161,
    pgCAST = 162,
    pgADA = 163,
    pgC = 164,
    pgCATALOG_NAME = 165,
    pgCHARACTER_SET_CATALOG = 166,
    pgCHARACTER_SET_NAME = 167,
    pgCHARACTER_SET_SCHEMA = 168,
    pgCLASS_ORIGIN = 169,
    pgCOBOL = 170,
    pgCOLLATION_CATALOG = 171,
    pgCOLLATION_NAME = 172,
    pgCOLLATION_SCHEMA = 173,
    pgCOLUMN_NAME = 174,
    pgCOMMAND_FUNCTION = 175,
    pgCOMMITTED = 176,
    pgCONDITION_NUMBER = 177,
    pgCONNECTION_NAME = 178,
    pgCONSTRAINT_CATALOG = 179,
    pgCONSTRAINT_NAME = 180,
    pgCONSTRAINT_SCHEMA = 181,
    pgCURSOR_NAME = 182,
    pgDATA = 183,
    pgDATETIME_INTERVAL_CODE = 184,
    pgDATETIME_INTERVAL_PRECISION = 185,
    pgDYNAMIC_FUNCTION = 186,
    pgFORTRAN = 187,
    pgLENGTH = 188,
    pgMESSAGE_LENGTH = 189,
    pgMESSAGE_OCTET_LENGTH = 190,
    pgMESSAGE_TEXT = 191,
    pgMORE = 192,
    pgMUMPS = 193,
    pgNAME = 194,
    pgNULLABLE = 195,
    pgNUMBER = 196,
    pgPASCAL = 197,
    pgPLI = 198,
    pgREPEATABLE = 199,
    pgRETURNED_LENGTH = 200,
    pgRETURNED_OCTET_LENGTH = 201,
    pgRETURNED_SQLSTATE = 202,
    pgROW_COUNT = 203,
    pgSCALE = 204,
    pgSCHEMA_NAME = 205,
    pgSERIALIZABLE = 206,
    pgSERVER_NAME = 207,
    pgSUBCLASS_ORIGIN = 208,
    pgTABLE_NAME = 209,
    pgTYPE = 210,
    pgUNCOMMITTED = 211,
    pgUNNAMED = 212,};

// The keyword texts, lower case, with their kinds, in kind order.
struct KeywordEntry {
    const char* Text;
    int Kind;
};
extern const KeywordEntry Keywords[181];

// Whether the server reserves the word in some version of it (compared
// without case), so that a quoted name so spelled keeps its quotes.
bool IsReservedWord(const std::string& text);

// The ASCII characters a run of operator characters is made of (code 145
// joins them).
inline constexpr const char* OperatorChars = "!#%&*+-/<=>?@^|~";

}  // namespace pgsql

class PGSQLScanner : public TvtBaseScanner {
protected:
    void InitStartTable() override;
    void TextLoaded() override;
    bool ReadSpecialToken(TvtToken& token) override;

private:
    void ReadQuotedString(TvtToken& token);
    bool ReadDollarString(TvtToken& token);
    void ReadOperator(TvtToken& token);
    // Moves on to the character at the byte offset.
    void SkipTo(size_t byte);
    void BuildDollarIndex();

    // The byte offsets of the text's '$' signs, and per tag (the text
    // between two neighbouring signs) the indexes of the signs it follows.
    bool dollarIndexBuilt_ = false;
    std::vector<size_t> dollars_;
    std::unordered_map<std::string_view, std::vector<int>> tags_;
};
