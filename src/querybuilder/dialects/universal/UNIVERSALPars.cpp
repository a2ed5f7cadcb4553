/*
 * Builds the token table and readings that turn the shared SQL-92 parser into one for the
 * universal dialect. The grammar is made at the first call, from the scanner's token kinds and its
 * keyword list, and every parser then uses that same object. The parser class adds no parsing code
 * of its own, so a change in what the dialect reads is made in the grammar's settings.
 */
#include "querybuilder/dialects/universal/UNIVERSALPars.h"

#include <string>

#include "platform/sys/Utf8.h"

namespace universal {

// The size is written here and in the header, so both change with the list: an entry too many
// fails to compile, while one too few leaves a zeroed entry at the end that the grammar would
// copy.
const KeywordEntry BuiltinFunctions[25] = {
    {"Position", unPOSITION},          {"Char_Length", unCHAR_LENGTH},     {"Character_Length", unCHARACTER_LENGTH},
    {"Octet_Length", unOCTET_LENGTH},  {"Bit_Length", unBIT_LENGTH},       {"Extract", unEXTRACT},
    {"SubString", unSUBSTRING},        {"Upper", unUPPER},                 {"Lower", unLOWER},
    {"Convert", unCONVERT},            {"Translate", unTRANSLATE},         {"Trim", unTRIM},
    {"Left", unLEFT},                  {"Right", unRIGHT},                 {"Current_Time", unCURRENT_TIME},
    {"Current_Timestamp", unCURRENT_TIMESTAMP}, {"Day", unDAY},            {"Hour", unHOUR},
    {"Microsecond", unMICROSECOND},    {"Minute", unMINUTE},               {"Month", unMONTH},
    {"Second", unSECOND},              {"Year", unYEAR},                   {"NullIf", unNULLIF},
    {"Coalesce", unCOALESCE}};

namespace {

// The kind of the keyword spelt so, or -1 (the universal scanner has no
// TIMEZONE_HOUR or TIMEZONE_MINUTE).
int KeywordKind(const char* name) {
    // The macro passes names in upper case and the keyword texts are lower case: "SELECT" becomes
    // "select" and gives 33. The linear search runs only while the grammar is built.
    const std::string text = Utf8LowerCase(name);
    for (const KeywordEntry& k : Keywords)
        if (text == k.Text) return k.Kind;
    return -1;
}

}  // namespace

const sql92::Grammar& UniversalGrammar() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const sql92::Grammar grammar([] {
        sql92::GrammarDialect d;
        sql92::GrammarKinds& k = d.Kinds;
        k.sqInteger = unInteger;
        k.sqReal = unReal;
        k.sqDateTimeEscape = unDateTimeEscape;
        k.sqIdentifier = unIdentifier;
        k.sqHexNumber = unHexNumber;
        k.sqString = unString;
        k.sqDot = unDot;
        k.sqComma = unComma;
        k.sqSemicolon = unSemicolon;
        k.sqLParen = unLParen;
        k.sqRParen = unRParen;
        k.sqStar = unStar;
        k.sqEq = unEq;
        k.sqDotStar = unDotStar;
        k.sqPlus = unPlus;
        k.sqMinus = unMinus;
        k.sqConcat = unConcat;
        k.sqSlash = unSlash;
        k.sqPercent = unPercent;
        k.sqQuestion = unQuestion;
        k.sqColon = unColon;
        k.sqNe = unNe;
        k.sqBangEq = unBangEq;
        k.sqLe = unLe;
        k.sqBangGt = unBangGt;
        k.sqLt = unLt;
        k.sqGe = unGe;
        k.sqBangLt = unBangLt;
        k.sqGt = unGt;
        // Set by hand because this keyword's text is "~": a lookup of the name "tilde" would find
        // nothing and give -1.
        k.sqTILDE = unTILDE;
#define TW_UNIVERSAL_KIND_BY_TEXT(name) k.sq##name = KeywordKind(#name);
        TW_SQL92_GRAMMAR_KEYWORDS(TW_UNIVERSAL_KIND_BY_TEXT)
#undef TW_UNIVERSAL_KIND_BY_TEXT
        d.QuotedIdentifiers = {{unBracketedIdentifier, "[", "]"},
                               {unQuotedIdentifier, "\"", "\""},
                               {unBackquotedIdentifier, "`", "`"}};
        // Copies the 25 entries, so the grammar has its own list.
        d.BuiltinFunctions.assign(std::begin(BuiltinFunctions), std::end(BuiltinFunctions));
        d.ParameterPrefixes = {unColon, unAt};
        d.ExtractForm = false;
        d.ConditionFirstArgument = true;
        return d;
    }());
    return grammar;
}

}  // namespace universal

UNIVERSALParser::UNIVERSALParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : SQL92Parser(scanner, context, universal::UniversalGrammar()) {}
