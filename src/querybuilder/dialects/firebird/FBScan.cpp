/*
 * Sets up the scanner's tables for Firebird: the shared InterBase set-up is given Firebird's token
 * kinds, then the words the shared set-up is not given are added as keywords.
 */
#include "querybuilder/dialects/firebird/FBScan.h"

#include <utility>

namespace firebird {

// The order is that of the token kinds from fbBIGINT on: "bigint" at index 0 gets fbBIGINT and
// "case" at index 3 gets fbBIGINT + 3. A word put in, removed or moved here without the same
// change to the kinds shifts the words after it to wrong kinds.
const char* const OwnKeywords[20] = {"bigint",      "bit_length", "both",      "case",
                                     "cross",       "current_connection", "current_role", "current_transaction",
                                     "current_user", "insensitive", "leading",   "lower",
                                     "recreate",    "recursive",  "row_count", "rows",
                                     "savepoint",   "sensitive",  "start",     "trailing"};

}  // namespace firebird

using namespace firebird;

void FBScanner::InitStartTable() {
    // These kinds are matched by position, so their order must be kept.
    InitFamilyTables({fbInteger,  fbReal,   fbDateTimeEscape, fbIdentifier, fbQuotedIdentifier, fbHexNumber,
                      fbString,   fbHexString, fbSemicolon,  fbComma,      fbLParen,           fbRParen,
                      fbEq,       fbPlus,   fbMinus,          fbConcat,     fbStar,             fbSlash,
                      fbTilde,    fbQuestion, fbColon,        fbAt,         fbDotStar,          fbDot,
                      fbLt,       fbGt,     fbLe,             fbGe,         fbBangLt,           fbBangGt,
                      fbNe,       fbBangEq, fbNoSymbol},
                     fbACTION);
    for (int i = 0; i < 20; ++i) Keywords.emplace(OwnKeywords[i], fbBIGINT + i);
    // These words name their kinds one by one, so their order is free.
    for (const auto& [text, kind] :
         {std::pair<const char*, int>{"nulls", fbNULLS}, {"first", fbFIRST}, {"last", fbLAST}, {"skip", fbSKIP},
          {"true", fbTRUE}, {"false", fbFALSE}, {"similar", fbSIMILAR}, {"timezone_hour", fbTIMEZONE_HOUR},
          {"timezone_minute", fbTIMEZONE_MINUTE}, {"iif", fbIIF}, {"substring", fbSUBSTRING}})
        Keywords.emplace(text, kind);
}
