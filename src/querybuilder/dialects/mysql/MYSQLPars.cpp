/*
 * Reads the tokens of MySQL SELECT statements, expressions, conditions, select items and FROM
 * sources in two passes. The R methods carry the readings that are still possible in one
 * TvtWayPointsList and drop those that the next tokens refuse. The B methods then take the same
 * tokens again and build the tree, asking TakeOption, TakeAlternative and LoopAgain which way the
 * first pass went. A B method must therefore ask in the same order, and with the same number of
 * alternatives, as its R method offered them. Which alternatives are tried rests on the token sets
 * of KindSets, while the OR level of conditions comes from TvtStandardParser.
 */
#include "querybuilder/dialects/mysql/MYSQLPars.h"

#include <charconv>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/mysql/MYSQLScan.h"
#include "querybuilder/dialects/mysql/vtMYSQLNodes.h"

using namespace mysql;

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// Token choices the builder reads back by position, and the texts written
// for them.
const TvtKinds kAdditiveOps{myPlus, myMinus};
// The operator lists have no table of spellings, because the builders copy the operator's own
// text: a mod b keeps its small letters. Their order carries no meaning, unlike that of
// kQuantifiers or of a list with a Names array.
const TvtKinds kMultiplicativeOps{myStar, mySlash, myPercent, myMOD, myDIV};
const TvtKinds kUnaryOps{myMinus, myPlus, myTILDE};
const TvtKinds kComparisonOps{myEq, myNe, myBangEq, myLe, myBangGt, myLt, myGe, myBangLt, myGt, myNullSafeEq};
// The position in this list is stored in the tree as the Quantifier of a comparison with a
// sub-query: ALL is 0, SOME is 1 and ANY is 2. Reordering the list would change what the built
// nodes say.
const TvtKinds kQuantifiers{myALL, mySOME, myANY};
const TvtKinds kModifiers{myALL, myDISTINCT};
const TvtKinds kKeywordFunctions{myLEFT, myRIGHT};
// Each Names array is read with the index that IndexIn finds in the list above it, so both must
// keep the same length and order. RIGHT stands at 1 in kKeywordFunctions and is written as
// "Right", the entry at 1 here. A kind added to the list alone would shift the later spellings or
// lead past the end of the array.
const char* const kKeywordFunctionNames[] = {"Left", "Right"};
const TvtKinds kOpening{myLParen};
// The position is the number of the bit that BSelectClause sets: HIGH_PRIORITY gives 1,
// STRAIGHT_JOIN gives 2 and SQL_CALC_FOUND_ROWS, at position 7, gives 128. The eight entries fill
// the uint8_t completely, so a ninth would need a wider type there.
const TvtKinds kSelectOptions{myHIGH_PRIORITY, mySTRAIGHT_JOIN,  mySQL_SMALL_RESULT, mySQL_BIG_RESULT,
                              mySQL_BUFFER_RESULT, mySQL_CACHE, mySQL_NO_CACHE,     mySQL_CALC_FOUND_ROWS};
const TvtKinds kCurrentValues{myCURRENT_DATE, myCURRENT_TIME, myCURRENT_TIMESTAMP,
                              myCURRENT_USER, myLOCALTIME,    myLOCALTIMESTAMP};
const char* const kCurrentValueNames[] = {"Current_Date", "Current_Time", "Current_TimeStamp",
                                          "Current_User", "LocalTime",    "LocalTimeStamp"};
const TvtKinds kNumbers{myInteger, myReal, myHexNumber};
const TvtKinds kIntervalUnits{myMICROSECOND,        mySECOND,         myMINUTE,          myHOUR,
                              myDAY,                myWEEK,           myMONTH,           myQUARTER,
                              myYEAR,               mySECOND_MICROSECOND, myMINUTE_MICROSECOND, myMINUTE_SECOND,
                              myHOUR_MICROSECOND,   myHOUR_SECOND,    myHOUR_MINUTE,     myDAY_MICROSECOND,
                              myDAY_SECOND,         myDAY_MINUTE,     myDAY_HOUR,        myYEAR_MONTH};
const char* const kIntervalUnitNames[] = {
    "Microsecond",      "Second",      "Minute",      "Hour",          "Day",
    "Week",             "Month",       "Quarter",     "Year",          "Second_Microsecond",
    "Minute_Microsecond", "Minute_Second", "Hour_Microsecond", "Hour_Second", "Hour_Minute",
    "Day_Microsecond",  "Day_Second",  "Day_Minute",  "Day_Hour",      "Year_Month"};
const TvtKinds kExtractFields{myYEAR, myMONTH, myDAY, myHOUR, myMINUTE, mySECOND, myTIMEZONE_HOUR,
                              myTIMEZONE_MINUTE};
const char* const kExtractFieldNames[] = {"Year", "Month",  "Day", "Hour", "Minute", "Second", "TimeZone_Hour",
                                          "TimeZone_Minute"};
const TvtKinds kConvertSeparators{myUSING, myComma};
// Data types. DATE and TIME alone, and BIT, TIMESTAMP, YEAR and TEXT without
// a length, are names (TypeName) and are not read a second time here.
const TvtKinds kPlainTypes{myBOOL,       myBOOLEAN,   myDATETIME,   myTINYBLOB,      myTINYTEXT,
                           myMEDIUMBLOB, myMEDIUMTEXT, myLONGBLOB,  myLONGTEXT,      myGEOMETRY,
                           myPOINT,      myLINESTRING, myPOLYGON,   myMULTIGEOMETRY, myMULTIPOINT,
                           myMULTILINESTRING, myMULTIPOLYGON};
const char* const kPlainTypeNames[] = {"Bool",       "Boolean",    "DateTime",  "TinyBLOb",      "TinyText",
                                       "MediumBLOb", "MediumText", "LongBLOb",  "LongText",      "Geometry",
                                       "Point",      "LineString", "Polygon",   "MultiGeometry", "MultiPoint",
                                       "MultiLineString", "MultiPolygon"};
const TvtKinds kLengthTypes{myTINYINT, mySMALLINT, myMEDIUMINT, myINT,       myINTEGER, myBIGINT,
                            myNCHAR,   myNVARCHAR, myVARCHAR,   myBINARY,    myVARBINARY, myBLOB};
const char* const kLengthTypeNames[] = {"TinyInt", "SmallInt", "MediumInt", "Int",    "Integer",   "BigInt",
                                        "NChar",   "NVarChar", "VarChar",   "Binary", "VarBinary", "BLOb"};
// These four kinds are in NonReserved as well, so that without a length they are read as a
// TypeName. The list serves only the form with a bracket, which RDataType tests before it takes
// the word.
const TvtKinds kNamedLengthTypes{myBIT, myTIMESTAMP, myYEAR, myTEXT};
const char* const kNamedLengthTypeNames[] = {"Bit", "TimeStamp", "Year", "Text"};
const TvtKinds kCharTypes{myCHAR, myCHARACTER};
const char* const kCharTypeNames[] = {"Char", "Character"};
const TvtKinds kNumericTypes{myFLOAT, myDECIMAL, myDEC, myNUMERIC, myFIXED};
const char* const kNumericTypeNames[] = {"Float", "Decimal", "Dec", "Numeric", "Fixed"};
const TvtKinds kSetTypes{myENUM, mySET};
const char* const kSetTypeNames[] = {"Enum", "Set"};

// The list keeps the positions that the builders need, the set answers only whether a kind belongs
// to it. Deriving one from the other keeps the test for an alternative and the tokens it expects
// in step.
TvtKindSet SetOf(const TvtKinds& kinds) {
    TvtKindSet set;
    for (int i = 0; i < kinds.Count(); ++i) set.Add(kinds[i]);
    return set;
}

// The lookahead sets of the grammar, built once from its productions.
struct KindSets {
    // No token is in this set. Giving it to an alternative or an option closes that way while its
    // place in the list stays, so the numbers that TakeAlternative answers do not move.
    TvtKindSet None;
    TvtKindSet NonReserved;      // the keywords that are names too
    TvtKindSet Unreserved;       // the keywords no server reserves, names too
    TvtKindSet IdentifierStart;  // Identifier
    TvtKindSet TypeNameStart;    // a TypeName in CAST
    TvtKindSet IntroducerStart;  // a StringLiteral's character set
    TvtKindSet QualifierStart;   // Identifier or '.' (an empty first part)
    TvtKindSet SystemFunction;   // F_CONNECTIONS ... F_VERSION
    TvtKindSet LiteralStart;     // Literal, its introducer included
    TvtKindSet StringStart;      // StringLiteral
    TvtKindSet SpecialCall;      // CAST, GROUP_CONCAT: their own forms before '('
    TvtKindSet KeywordFunction;  // LEFT, RIGHT
    // The names that may begin a call in RFunctionCall whatever follows them. CAST and
    // GROUP_CONCAT are left out because they need a look at the token after them first.
    TvtKindSet PlainFunctionName;
    TvtKindSet FunctionStart;
    TvtKindSet PrimaryStart;
    TvtKindSet UnaryOp;
    TvtKindSet UnaryStart;
    TvtKindSet AdditiveOp;
    TvtKindSet MultiplicativeOp;
    TvtKindSet ComparisonOp;
    TvtKindSet Quantifier;
    TvtKindSet TailStart;        // a predicate after its left operand
    TvtKindSet PredicateStart;   // a predicate with its left operand
    // A predicate that may also begin with its operator, as "> 5" does in a criteria cell.
    TvtKindSet LoosePredicateStart;
    TvtKindSet ExpressionStart;  // any Expression, also one without a left operand
    TvtKindSet ArgumentsStart;   // [ ALL | DISTINCT ] ArgumentList: also ')'
    TvtKindSet GroupConcatStart; // [ DISTINCT ] expressions, or ')'
    TvtKindSet QueryStart;       // SELECT or '('
    TvtKindSet SelectOption;
    TvtKindSet SelectItemStart;
    TvtKindSet ItemAliasStart;
    TvtKindSet SourceStart;
    TvtKindSet Modifier;
    TvtKindSet EnclosedStart;    // [ OPTIONALLY ] ENCLOSED
    TvtKindSet LockStart;
    TvtKindSet CurrentValue;
    TvtKindSet Truth;            // TRUE, FALSE
    TvtKindSet AfterName;        // what continues an expression after a name
    TvtKindSet NotString;        // what may follow a text literal: anything but a string
    // One set for each group of built-in types in RDataType, in the order of its alternatives 1 to
    // 6. Each holds the tokens that may come first in its group, which for two of them is more
    // than the list of the same name.
    TvtKindSet PlainType, LengthType, NamedLengthType, CharType, NumericType, SetType;

    KindSets() {
        // TRUE and FALSE are here too, so RPrimary reads a lone TRUE as a column name. Since each
        // word here may be a name, a rule that also gives it a keyword's meaning has to tell the
        // two apart by the tokens around it.
        NonReserved = {myCAST,    myAVG,       myGROUP_CONCAT, myMIN,         myMAX,       mySUM,     myBIT_AND,
                       myBIT_OR,  myBIT_XOR,   mySTD,          mySTDDEV,      mySTDDEV_POP, mySTDDEV_SAMP,
                       myVAR_POP, myVAR_SAMP,  myVARIANCE,     myCOUNT,       myACTION,    myBIT,     myDATE,
                       myENUM,    myNO,        myTEXT,         myTIME,        myTIMESTAMP, myKEY,     myREPLACE,
                       myDIV,     myMOD,       myYEAR,         myQUARTER,     myMONTH,     myWEEK,    myDAY,
                       myHOUR,    myMINUTE,    mySECOND,       myMICROSECOND, myTRUE,      myFALSE};
        // The keywords that the MySQL and MariaDB manuals list as reserved by
        // neither server (mysql::IsReservedWord) are names as well, where the
        // keyword cannot stand: a type's name is no TypeName in CAST, ANY,
        // SOME and EXTRACT call no function, and none is a character set's
        // name before a string (IntroducerStart). Not so the other words no
        // server reserves, which the grammar reads as keywords where a name
        // could stand, so that a name would take their place: FULL (after a
        // source, FULL JOIN or its alias), the select options
        // SQL_BUFFER_RESULT, SQL_CACHE and SQL_NO_CACHE (right after SELECT,
        // options or a column), and F_CONNECTIONS ... F_VERSION (values or a
        // column).
        // Those of them that begin a type, read in CAST as the type.
        const int unreservedTypes[] = {myBOOL,         myBOOLEAN,    myDATETIME,     myGEOMETRY,        myPOINT,
                                       myLINESTRING,   myPOLYGON,    myMULTIGEOMETRY, myMULTIPOINT,     myMULTILINESTRING,
                                       myMULTIPOLYGON, myNCHAR,      myNVARCHAR,     myNATIONAL,        myFIXED};
        Unreserved = {myANY,    mySOME,   myEXTRACT,  myTIMEZONE_HOUR, myTIMEZONE_MINUTE, myEND,
                      myESCAPE, myFIELDS, myDUMPFILE, myROLLUP,        mySHARE,           myMODE,
                      myRAID0,  mySONAME, myX509,     mySTDEV};
        for (int k : unreservedTypes) Unreserved.Add(k);
        IdentifierStart = {myIdentifier, myQuotedIdentifier, myDoubleQuotedIdentifier};
        IdentifierStart.Add(NonReserved).Add(Unreserved);
        TypeNameStart = IdentifierStart;
        // Without the removal, CAST(x AS DATETIME) would have two complete readings, one as a user
        // type named DATETIME and one as the built-in type. Only the second is wanted, so these
        // words begin no TypeName.
        for (int k : unreservedTypes) TypeNameStart.Remove(k);
        QualifierStart = IdentifierStart;
        // The dot lets a name begin with an empty qualifier, as in ".t". The set passes on to
        // PrimaryStart and SourceStart, so expressions and FROM sources may begin with a dot as
        // well.
        QualifierStart.Add(myDot);
        SystemFunction.AddRange(myF_CONNECTIONS, myF_VERSION);
        CurrentValue = SetOf(kCurrentValues);
        // A character set's name before a string is none of those keywords:
        // ESCAPE 'x' stays LIKE's, and none names a character set.
        IntroducerStart = {myIdentifier, myQuotedIdentifier, myDoubleQuotedIdentifier};
        // The NonReserved words count as introducers, so DATE 'x' is read as the name DATE in
        // front of a string and BTextLiteral keeps DATE as the introducer.
        IntroducerStart.Add(NonReserved);
        StringStart = IntroducerStart;
        StringStart.Add(myString);
        // Built as the complement of a single kind, so that the loop over adjacent strings in
        // RTextLiteral may end before any token except one more string.
        NotString.AddRange(0, TvtKindSet::MaxKind - 1).Remove(myString);
        LiteralStart = {myInteger, myReal, myNULL, myHexNumber, myDateTimeEscape};
        LiteralStart.Add(StringStart).Add(SystemFunction).Add(CurrentValue);
        SpecialCall = {myCAST, myGROUP_CONCAT};
        PlainFunctionName = IdentifierStart;
        // ANY and SOME must call nothing, or "= ANY ((SELECT 1))" could be read both as a
        // quantified comparison and as a comparison with the result of a function named ANY. The
        // names CAST, GROUP_CONCAT and EXTRACT before a bracket have rules of their own in
        // RPrimary.
        PlainFunctionName.Remove(myCAST).Remove(myGROUP_CONCAT).Remove(myANY).Remove(mySOME).Remove(myEXTRACT);
        KeywordFunction = SetOf(kKeywordFunctions);
        FunctionStart = IdentifierStart;
        FunctionStart.Add(KeywordFunction);
        // The sets joined here overlap on purpose: an identifier may begin a literal by way of its
        // introducer, a column or a call. RPrimary tries each of them, and the tokens after the
        // name decide.
        PrimaryStart.Add(LiteralStart).Add(QualifierStart).Add(FunctionStart);
        for (int k : {myLParen, myEXTRACT, myCASE, myCONVERT, myINTERVAL, myQuestionParameter, myColonParameter,
                      myAtVariable})
            PrimaryStart.Add(k);
        UnaryOp = SetOf(kUnaryOps);
        UnaryStart = PrimaryStart;
        UnaryStart.Add(UnaryOp);
        AdditiveOp = SetOf(kAdditiveOps);
        MultiplicativeOp = SetOf(kMultiplicativeOps);
        ComparisonOp = SetOf(kComparisonOps);
        Quantifier = SetOf(kQuantifiers);
        TailStart = ComparisonOp;
        for (int k : {myIS, myNOT, myLIKE, myBETWEEN, myIN}) TailStart.Add(k);
        PredicateStart = UnaryStart;
        PredicateStart.Add(myEXISTS);
        LoosePredicateStart = PredicateStart;
        LoosePredicateStart.Add(TailStart);
        // The set admits an operator in first place whether or not a left operand may be missing.
        // It is only a first filter: RPredicate closes the reading without an operand when
        // FullExpressions is set.
        ExpressionStart = LoosePredicateStart;
        ArgumentsStart = ExpressionStart;
        // The closing bracket belongs here because the argument list may be empty. Without it f()
        // would find no alternative in RCallArguments.
        ArgumentsStart.Add(myRParen).Add(myALL).Add(myDISTINCT);
        GroupConcatStart = ExpressionStart;
        // ALL is missing, unlike in ArgumentsStart, because RGroupConcat gives ALL an alternative
        // of its own before this one.
        GroupConcatStart.Add(myRParen).Add(myDISTINCT);
        QueryStart = {mySELECT, myLParen};
        SelectOption = SetOf(kSelectOptions);
        SelectItemStart = ExpressionStart;
        SelectItemStart.Add(myStar);
        ItemAliasStart = StringStart;
        // StringStart lacks the Unreserved words, since none of them is an introducer, so
        // IdentifierStart is added for an alias such as END or MODE.
        ItemAliasStart.Add(IdentifierStart).Add(myAS);
        SourceStart = QualifierStart;
        SourceStart.Add(myLParen);
        Modifier = SetOf(kModifiers);
        EnclosedStart = {myOPTIONALLY, myENCLOSED};
        LockStart = {myFOR, myLOCK};
        PlainType = SetOf(kPlainTypes);
        LengthType = SetOf(kLengthTypes);
        NamedLengthType = SetOf(kNamedLengthTypes);
        CharType = SetOf(kCharTypes);
        NumericType = SetOf(kNumericTypes);
        SetType = SetOf(kSetTypes);
        Truth = {myTRUE, myFALSE};
        // Tokens that can carry on an expression after a column named TRUE: an operator as in TRUE
        // + 1, a dot as in true.x, a bracket as in true(1), or a string that makes the word an
        // introducer. DropTruthComparisons keeps the column reading only before one of them.
        AfterName = MultiplicativeOp;
        AfterName.Add(AdditiveOp).Add(myDot).Add(myLParen).Add(myString);
        // These two are added to the sets and not to the lists, because the lists must match their
        // Names arrays entry by entry. NATIONAL is an optional word before CHAR, and DOUBLE may be
        // followed by PRECISION, so RDataType and BDataType handle both apart from the tables.
        CharType.Add(myNATIONAL);
        NumericType.Add(myDOUBLE);
    }
};

// Built on the first call and then shared by all parsers. The language makes that first
// construction happen once even when several threads ask at the same time, and the sets are not
// changed afterwards.
const KindSets& Sets() {
    static const KindSets sets;
    return sets;
}

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

template <class T>
T* ExtenderOf(const TastNode& node) {
    // Answers null when the node carries no extender or one of another type, since dynamic_cast of
    // a null pointer is null. The builders that use it test the result, and they take the clause's
    // tokens in either case so that the walk stays in step with the recorded choices.
    return dynamic_cast<T*>(node.GetExtender());
}

// The index of the token's kind in the choice, as TakeOneOf answers it.
int IndexIn(const TvtKinds& kinds, int kind) {
    for (int i = 0; i < kinds.Count(); ++i)
        if (kinds[i] == kind) return i;
    // Most callers use the answer directly as an array index, so the kind they pass must come from
    // a TakeOneOf on the same list. A kind from elsewhere would give -1 and read in front of the
    // array.
    return -1;
}

// name(*): an aggregate without arguments, whatever the name.
Node StarCall(TvtBaseSQLContext* c, std::unique_ptr<TSQLQualifiedName> name) {
    auto agg = Make<TSQLExpressionAggregate>(c);
    agg->Name.Set(std::move(name));
    return agg;
}

// A LIMIT number: decimal digits whose value fits in 64 bits unsigned.
bool ReadRowCount(const std::string& text, uint64_t& value) {
    // The whole text has to be consumed: "12" gives 12, while "12a" stops at the a and is refused.
    // 18446744073709551615 still fits, and one more makes from_chars report a range error and
    // leave value as it was. Empty text is refused too.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

const TvtStandardKinds& Kinds() {
    static const TvtStandardKinds kinds = [] {
        // The vocabulary that the rules inherited from TvtStandardParser work with, in MySQL's
        // token kinds. Question and Colon are -1 because a parameter comes as one token here,
        // myQuestionParameter or myColonParameter, which RPrimary reads itself.
        TvtStandardKinds k{.LParen = myLParen, .RParen = myRParen, .Comma = myComma, .Eq = myEq, .Question = -1,
                           .Colon = -1, .Integer = myInteger, .All = myALL, .And = myAND, .Any = myANY, .As = myAS,
                           .Between = myBETWEEN, .By = myBY, .Case = myCASE, .Cross = myCROSS, .Else = myELSE,
                           .End = myEND, .Escape = myESCAPE, .Exists = myEXISTS, .False = myFALSE, .Full = myFULL,
                           .Group = myGROUP, .In = myIN, .Inner = myINNER, .Is = myIS, .Join = myJOIN,
                           .Left = myLEFT, .Like = myLIKE, .Not = myNOT, .Null = myNULL, .On = myON, .Or = myOR,
                           .Order = myORDER, .Outer = myOUTER, .Right = myRIGHT, .Select = mySELECT,
                           .Some = mySOME, .Then = myTHEN, .True = myTRUE, .When = myWHEN, .Char = myCHAR,
                           .Character = myCHARACTER, .Dec = myDEC, .Decimal = myDECIMAL, .Double = myDOUBLE,
                           .Float = myFLOAT, .National = myNATIONAL, .NChar = myNCHAR, .Numeric = myNUMERIC,
                           .Precision = myPRECISION, .Time = myTIME, .Timestamp = myTIMESTAMP,
                           .Varchar = myVARCHAR, .Varying = myVARYING, .Bit = myBIT, .With = myWITH, .Zone = -1};
        k.SetOperators = {myUNION};
        k.Comparisons = kComparisonOps;
        // The inherited rules get the same first sets as the rules of this class. An extension of
        // a set in KindSets therefore reaches both, and the two cannot disagree on what begins a
        // name, a value or a source.
        k.IdentifierStart = Sets().IdentifierStart;
        k.ValueStart = Sets().ExpressionStart;
        k.TableSourceStart = Sets().SourceStart;
        k.BareJoinAsTyped = true;
        k.Asc = myASC;
        k.Desc = myDESC;
        k.SelectItemStart = Sets().SelectItemStart;
        // Stays the last step, when the fields and sets assigned above are in place.
        k.Complete();
        return k;
    }();
    return kinds;
}

}  // namespace

// Entries for the lists given to Alternatives. The first tests and consumes the same single token,
// and its lambda captures this, so it works only inside member functions. The second admits any
// next token and consumes nothing, which makes a choice optional while it still has a number for
// the builder.
#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}
#define TW_NOTHING_ALT {TvtFirst::Any(), [](L&) {}}

MYSQLParser::MYSQLParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TvtStandardParser(scanner, context, Kinds()) {}

TvtKindSet MYSQLParser::PredicateWordKinds() const {
    return TvtStandardParser::PredicateWordKinds().Add(myREGEXP).Add(myRLIKE).Add(myXOR);
}

// ---- entries

void MYSQLParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
// A Build entry may run only after the Recognize entry of the same name has accepted the tokens,
// as it checks no grammar itself and only follows the choices recorded there. Here
// RSelectStatement and BStatement are such a pair.
std::unique_ptr<TastNode> MYSQLParser::BuildSelectStatement() { return BStatement(); }
// The entry for a qualified name is the rule for object names, with one or two parts. The method
// RQualifiedName, which takes any number of parts, serves function and type names instead.
void MYSQLParser::RecognizeQualifiedName(L& l) { RObjectName(l); }
std::unique_ptr<TSQLQualifiedName> MYSQLParser::BuildQualifiedName() { return BObjectName(); }
void MYSQLParser::RecognizeExpression(L& l) { RCondition(l); }
std::unique_ptr<TastNode> MYSQLParser::BuildExpression() { return BCondition(); }
void MYSQLParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> MYSQLParser::BuildSelectItem() { return BSelectItem(); }
void MYSQLParser::RecognizeCondition(L& l) { RCondition(l); }
std::unique_ptr<TastNode> MYSQLParser::BuildCondition() { return BCondition(); }
void MYSQLParser::RecognizeFromSource(L& l) { RTableSource(l); }
std::unique_ptr<TastNode> MYSQLParser::BuildFromSource() { return BTableSource(); }

// The standard value is the whole Expression.
void MYSQLParser::RValue(L& l) { RCondition(l); }
std::unique_ptr<TastNode> MYSQLParser::BValue() { return BCondition(); }

// ---- names

void MYSQLParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

// A quoted name loses its quotes, each by its own quote character, and keeps
// its case; any other is as typed.
std::unique_ptr<TastTokenIdentifier> MYSQLParser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(Sets().IdentifierStart);
    switch (t.Kind) {
        case myQuotedIdentifier:
            return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "`", "`"));
        case myDoubleQuotedIdentifier:
            return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
        default: return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
    }
}

// ( Identifier | empty ) '.': a name followed by its dot, or a dot alone.
void MYSQLParser::RQualifierPart(L& l) {
    // The lookahead comes before the name is consumed, so in "db.t" the name db is taken as a
    // qualifier, while a lone "t" drops this reading and is left for the rule that follows. The
    // second way consumes nothing, because the dot is read below for both.
    Alternatives(l, {{Sets().IdentifierStart,
                      [this](L& l) {
                          Lookahead2(l, myDot);
                          RecognizeIdentifier(l);
                      }},
                     {myDot, [](L&) {}}});
    Expect(l, myDot);
}

void MYSQLParser::BQualifierPartInto(TSQLQualifiedName& name) {
    // A leading dot still adds a part, with empty text, so ".t" becomes a name of two parts and
    // can be told from "t". The dot itself is taken for both forms.
    if (TakeAlternative(2) == 0)
        name.AddPart(BuildIdentifier());
    else
        name.AddPart(TastTokenIdentifier::CreateWith(GetContext(), false, std::string()));
    TakeToken(myDot);
}

// [ ( Identifier | empty ) '.' ] Identifier
void MYSQLParser::RObjectName(L& l) {
    // "t" skips the option, "db.t" takes db and its dot in it, and ".t" takes the dot alone. Since
    // the option is not repeated, "a.b.c" is more than this rule reads.
    Option(l, Sets().QualifierStart, [this](L& l) { RQualifierPart(l); });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLDatabaseObject> MYSQLParser::BObjectName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    if (TakeOption()) BQualifierPartInto(*name);
    name->AddPart(BuildIdentifier());
    return name;
}

// [ [ ( Identifier | empty ) '.' ] Identifier '.' ] Identifier
void MYSQLParser::RColumnReference(L& l) {
    // The inner option stands for the first of three parts, the rest of the outer one for the
    // second. In "d.t.c" both are taken, in "t.c" only the outer, in "c" neither. For "t.c" the
    // inner reading would take "t." and then fail the lookahead, as no dot follows c. ".t.c" gets
    // an empty first part.
    Option(l, Sets().QualifierStart, [this](L& l) {
        Option(l, Sets().QualifierStart, [this](L& l) { RQualifierPart(l); });
        Lookahead2(l, myDot);
        RecognizeIdentifier(l);
        Expect(l, myDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLObjectColumn> MYSQLParser::BColumnReference() {
    auto col = Make<TSQLObjectColumn>(GetContext());
    if (TakeOption()) {
        // This is the answer for the inner option and may be asked only after the outer one was
        // taken, because the recognizer offers it only there.
        if (TakeOption()) BQualifierPartInto(*col);
        col->AddPart(BuildIdentifier());
        TakeToken(myDot);
    }
    col->AddPart(BuildIdentifier());
    return col;
}

// { Identifier '.' } Identifier
void MYSQLParser::RQualifiedName(L& l) {
    // The lookahead makes each round certain before it consumes the name: in "a.b.c" the rounds
    // take "a." and "b.", and c, with no dot behind it, is left for the line after the loop. The
    // last part is thus read in one place only.
    Loop(l, Sets().IdentifierStart, [this](L& l) {
        Lookahead2(l, myDot);
        RecognizeIdentifier(l);
        Expect(l, myDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> MYSQLParser::BQualifiedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) {
        name->AddPart(BuildIdentifier());
        TakeToken(myDot);
    }
    name->AddPart(BuildIdentifier());
    return name;
}

// ---- value expressions

// Operand { operator Operand }: one level of binary operators.
void MYSQLParser::RBinaryLevel(L& l, const TvtKindSet& first, const TvtKinds& ops, void (MYSQLParser::*operand)(L&)) {
    (this->*operand)(l);
    // The loop is entered on the same operators that ExpectOneOf then accepts, so first has to be
    // the set made from ops. The operand rule is the next tighter level, which gives the
    // precedence: in a + b * c the additive loop receives b * c as one operand.
    Loop(l, first, [this, &ops, operand](L& l) {
        ExpectOneOf(l, ops);
        (this->*operand)(l);
    });
}

void MYSQLParser::RAdditive(L& l) { RBinaryLevel(l, Sets().AdditiveOp, kAdditiveOps, &MYSQLParser::RMultiplicative); }

void MYSQLParser::RMultiplicative(L& l) {
    RBinaryLevel(l, Sets().MultiplicativeOp, kMultiplicativeOps, &MYSQLParser::RUnary);
}

void MYSQLParser::RUnary(L& l) {
    Alternatives(l, {{Sets().UnaryOp,
                      [this](L& l) {
                          // Each sign calls RUnary again, so "- - - a" goes three calls deep and
                          // the depth grows with the input. Nest accounts for that level. It
                          // records no choice, and BUnary takes nothing for it.
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, kUnaryOps);
                              RUnary(l);
                          });
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

// Chains nest to the left: a - b - c is (a - b) - c; DIV and MOD as typed.
Node MYSQLParser::BBinaryLevel(const TvtKinds& ops, Node (MYSQLParser::*operand)()) {
    // For a - b - c, result is first a, then the node a - b, which moves into the left side of the
    // next node, with c on the right. The operator token is taken while the node is created and
    // the right operand in a statement of its own after it, which keeps the order of the tokens.
    Node result = (this->*operand)();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result), TakeOneOf(ops).Text);
        binary->Right.Set((this->*operand)());
        result = std::move(binary);
    }
    return result;
}

Node MYSQLParser::BAdditive() { return BBinaryLevel(kAdditiveOps, &MYSQLParser::BMultiplicative); }

Node MYSQLParser::BMultiplicative() { return BBinaryLevel(kMultiplicativeOps, &MYSQLParser::BUnary); }

Node MYSQLParser::BUnary() {
    // The number 1 is the operand without a sign. As the operand of a sign is built by BUnary and
    // not by a looser level, -a * b becomes (-a) * b.
    if (TakeAlternative(2) == 1) return BPrimary();
    // The text is copied before the operand is built, because building it takes further tokens.
    const std::string op = TakeOneOf(kUnaryOps).Text;
    Node operand = BUnary();
    return TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), std::move(operand), op);
}

void MYSQLParser::RPrimary(L& l) {
    const KindSets& s = Sets();
    // Several entries begin with the same token and are followed side by side until the next
    // tokens decide. After "(" it is a bracketed condition or a sub-query, after a name a literal
    // with an introducer, a column or a call. The place of each entry is the number that BPrimary
    // switches on, so a new entry has to be added in both methods.
    Alternatives(l, {{myLParen,
                      [this](L& l) {
                          Expect(l, myLParen);
                          RCondition(l);
                          Expect(l, myRParen);
                      }},
                     {s.LiteralStart, [this](L& l) { RLiteral(l); }},
                     {s.QualifierStart, [this](L& l) { RColumnReference(l); }},
                     {s.FunctionStart, [this](L& l) { RFunctionCall(l, false); }},
                     {myLParen,
                      [this](L& l) {
                          // Runs before the bracket is consumed, and looks past that bracket and
                          // any that follow it. For "((a + b))" this reading ends here, and only
                          // the bracketed condition goes on.
                          KeepQueries(l);
                          Expect(l, myLParen);
                          RSubquery(l);
                          Expect(l, myRParen);
                      }},
                     {myEXTRACT, [this](L& l) { RExtract(l); }},
                     {myCASE, [this](L& l) { RCase(l); }},
                     {myCAST, [this](L& l) { RCast(l); }},
                     {myGROUP_CONCAT, [this](L& l) { RGroupConcat(l); }},
                     {myCONVERT, [this](L& l) { RConvert(l); }},
                     {myINTERVAL, [this](L& l) { RInterval(l); }},
                     TW_TOKEN_ALT(myQuestionParameter),
                     TW_TOKEN_ALT(myColonParameter),
                     TW_TOKEN_ALT(myAtVariable)});
}

Node MYSQLParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    // The count must equal the number of entries in RPrimary. Numbers 0 to 10 have cases of their
    // own, and 11 to 13 are the three parameter tokens, which the default case finds in its table
    // by subtracting 11.
    const int alt = TakeAlternative(14);
    switch (alt) {
        case 0: {
            TakeToken(myLParen);
            Node inner = BCondition();
            TakeToken(myRParen);
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: return BLiteral();
        case 2: {
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(BColumnReference());
            return e;
        }
        case 3: return BFunctionCall();
        case 4: {
            TakeToken(myLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubquery());
            TakeToken(myRParen);
            return e;
        }
        case 5: return BExtract();
        case 6: return BCase();
        case 7: return BCast();
        case 8: return BGroupConcat();
        case 9: return BConvert();
        case 10: return BInterval();
        default: {
            static const int kinds[] = {myQuestionParameter, myColonParameter, myAtVariable};
            const TvtToken& t = TakeToken(kinds[alt - 11]);
            auto p = Make<TSQLExpressionParameter>(c);
            // The token holds the sign and the name together: ":id" is split into the prefix ":"
            // and the name "id". A lone "?" has nothing after its first character, so no name is
            // set.
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, t.Text.substr(0, 1)));
            // A quoted name keeps its quotes.
            if (t.Text.size() > 1) p->Name.Set(TastToken::CreateWithText(c, t.Text.substr(1)));
            return p;
        }
    }
}

// integer | real | hexNumber | NULL | StringLiteral | dateTimeEscape
// | SystemFunctionKeyword | CURRENT_DATE ... LOCALTIMESTAMP [ '(' ')' ]
void MYSQLParser::RLiteral(L& l) {
    const KindSets& s = Sets();
    // These entries are numbered 0 to 5 for BLiteral. A name opens the third entry because of a
    // possible introducer, and RTextLiteral ends that reading when no string follows.
    Alternatives(l, {{{myInteger, myReal, myHexNumber}, [this](L& l) { ExpectOneOf(l, kNumbers); }},
                     TW_TOKEN_ALT(myNULL),
                     {s.StringStart, [this](L& l) { RTextLiteral(l); }},
                     TW_TOKEN_ALT(myDateTimeEscape),
                     {s.SystemFunction, [this](L& l) { ExpectInSet(l, Sets().SystemFunction); }},
                     {s.CurrentValue, [this](L& l) {
                          ExpectOneOf(l, kCurrentValues);
                          Option(l, myLParen, [this](L& l) {
                              Expect(l, myLParen);
                              Expect(l, myRParen);
                          });
                      }}});
}

Node MYSQLParser::BLiteral() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    switch (TakeAlternative(6)) {
        case 0: k->AddNumber(TakeOneOf(kNumbers).Text); break;
        case 1:
            TakeToken(myNULL);
            k->AddKeyword("Null");
            break;
        case 2: BTextLiteral(*k); break;
        // A date escape keeps its braces.
        case 3: k->AddString(TakeToken(myDateTimeEscape).Text); break;
        case 4: k->AddKeyword(TakeTokenInSet(Sets().SystemFunction).Text); break;
        default: {
            // The value is written in the spelling of the table and not as typed, so current_date
            // becomes Current_Date. The empty brackets are kept only where they were written,
            // which the option after this line tells.
            k->AddKeyword(kCurrentValueNames[IndexIn(kCurrentValues, TakeOneOf(kCurrentValues).Kind)]);
            if (TakeOption()) {
                TakeToken(myLParen);
                TakeToken(myRParen);
                k->AddSymbol("(");
                k->AddSymbol(")");
            }
            break;
        }
    }
    return k;
}

// [ Identifier ] string [ COLLATE Identifier ]: the name is a character-set
// introducer, read only right before a string.
void MYSQLParser::RStringLiteral(L& l) {
    // The lookahead asks for a string right behind the name. Without it a plain identifier would
    // be taken as an introducer and the reading would fail only one step later.
    Option(l, Sets().IntroducerStart, [this](L& l) {
        Lookahead2(l, myString);
        RecognizeIdentifier(l);
    });
    Expect(l, myString);
    Option(l, myCOLLATE, [this](L& l) {
        Expect(l, myCOLLATE);
        RecognizeIdentifier(l);
    });
}

std::unique_ptr<TastTokenString> MYSQLParser::BStringLiteral() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TastTokenIdentifier> introducer;
    if (TakeOption()) introducer = BuildIdentifier();
    auto s = TastToken::CreateWithText<TastTokenString>(c, TakeToken(myString).Text);
    auto* ext = ExtenderOf<TMYSQLastTokenStringExtender>(*s);
    // The introducer and the collation have no place in the string token itself but are held by
    // its extender. Their tokens are taken outside of this test, so without an extender the walk
    // over the tokens is still the same.
    if (ext) ext->Introducer.Set(std::move(introducer));
    if (TakeOption()) {
        TakeToken(myCOLLATE);
        auto collation = BuildIdentifier();
        if (ext) ext->Collation.Set(std::move(collation));
    }
    return s;
}

// [ Identifier ] string { string } [ COLLATE Identifier ]: strings written
// one after another are one text, as the server reads them ('a' 'b' is ab),
// also in a select item, where a string after another expression names its
// column.
void MYSQLParser::RTextLiteral(L& l) {
    Option(l, Sets().IntroducerStart, [this](L& l) {
        Lookahead2(l, myString);
        RecognizeIdentifier(l);
    });
    Expect(l, myString);
    // The extra set lets the loop end only where no string follows. Otherwise, in a select list,
    // 'a' 'b' could also be read as the string 'a' with the alias 'b', and two readings would
    // remain.
    Loop(l, myString, Sets().NotString, [this](L& l) { Expect(l, myString); });
    Option(l, myCOLLATE, [this](L& l) {
        Expect(l, myCOLLATE);
        RecognizeIdentifier(l);
    });
}

// The strings, with a blank between them, into the constant; the
// introducer goes with the first, the collation with the last.
void MYSQLParser::BTextLiteral(TSQLExpressionConstant& constant) {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TastTokenIdentifier> introducer;
    if (TakeOption()) introducer = BuildIdentifier();
    auto first = TastToken::CreateWithText<TastTokenString>(c, TakeToken(myString).Text);
    if (auto* ext = ExtenderOf<TMYSQLastTokenStringExtender>(*first)) ext->Introducer.Set(std::move(introducer));
    // The pointer stays good after the string moves into the constant, as only the ownership
    // changes hands and not the object. It is kept because the collation is read after the last
    // string and has to reach that one.
    TastTokenString* last = first.get();
    constant.Add(std::move(first));
    while (LoopAgain()) {
        auto next = TastToken::CreateWithText<TastTokenString>(c, TakeToken(myString).Text);
        last = next.get();
        constant.AddSpace(3);
        constant.Add(std::move(next));
    }
    if (TakeOption()) {
        TakeToken(myCOLLATE);
        auto collation = BuildIdentifier();
        if (auto* ext = ExtenderOf<TMYSQLastTokenStringExtender>(*last)) ext->Collation.Set(std::move(collation));
    }
}

// ( LEFT | RIGHT | QualifiedName ) '(' ( '*' | [ ALL | DISTINCT ] ArgumentList ) ')'.
// CAST and GROUP_CONCAT alone before '(' are their own forms, which read the
// calls too; the PROCEDURE clause (anyName) calls any name.
void MYSQLParser::RFunctionCall(L& l, bool anyName) {
    const KindSets& s = Sets();
    // CAST followed by a bracket belongs to RCast, but cast.f(1) is a call of f with a qualifier,
    // which the third entry admits because a dot follows the word. For PROCEDURE the second entry
    // takes these words as well and the third is closed, so that a name is never read by both.
    Alternatives(l, {{s.KeywordFunction, [this](L& l) { ExpectOneOf(l, kKeywordFunctions); }},
                     {anyName ? s.IdentifierStart : s.PlainFunctionName, [this](L& l) { RQualifiedName(l); }},
                     {anyName ? s.None : s.SpecialCall, [this](L& l) {
                          Lookahead2NotInSet(l, kOpening);
                          RQualifiedName(l);
                      }}});
    RCallArguments(l);
}

Node MYSQLParser::BFunctionCall() {
    std::unique_ptr<TSQLQualifiedName> name;
    // The second and third alternatives differ only in what the recognizer demanded, and both
    // leave a qualified name. One builder therefore serves expressions and the PROCEDURE clause
    // alike. LEFT and RIGHT are no identifiers and get their name from the table.
    if (TakeAlternative(3) == 0) {
        name = Make<TSQLQualifiedName>(GetContext());
        name->AddBuiltin(kKeywordFunctionNames[IndexIn(kKeywordFunctions, TakeOneOf(kKeywordFunctions).Kind)]);
    } else {
        name = BQualifiedName();
    }
    return BCallArguments(std::move(name));
}

// '(' ( '*' | [ ALL | DISTINCT ] ArgumentList ) ')'
void MYSQLParser::RCallArguments(L& l) {
    Expect(l, myLParen);
    // The star and the argument list exclude each other, as "*" begins no expression. The second
    // entry also opens on a closing bracket, which then skips both of its options, so f() passes
    // with no arguments.
    Alternatives(l, {TW_TOKEN_ALT(myStar), {Sets().ArgumentsStart, [this](L& l) {
                                                Option(l, Sets().Modifier,
                                                       [this](L& l) { ExpectOneOf(l, kModifiers); });
                                                RArgumentList(l);
                                            }}});
    Expect(l, myRParen);
}

Node MYSQLParser::BCallArguments(std::unique_ptr<TSQLQualifiedName> name) {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(myLParen);
    // Here f(*) ends in StarCall without an argument list, f() goes on with a list that is empty,
    // and f(DISTINCT a) with the quantifier and a list of one. The quantifier is taken before the
    // list because it stands in front of it.
    if (TakeAlternative(2) == 0) {
        TakeToken(myStar);
        TakeToken(myRParen);
        return StarCall(c, std::move(name));
    }
    TvtCallQuantifier quantifier = TvtCallQuantifier::None;
    if (TakeOption())
        quantifier = TakeOneOf(kModifiers).Kind == myDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
    auto args = BArgumentList();
    TakeToken(myRParen);
    return MakeCallExpression(c, std::move(name), quantifier, std::move(args));
}

// [ Expression { ',' Expression } ]
void MYSQLParser::RArgumentList(L& l) {
    Option(l, Sets().ExpressionStart, [this](L& l) { RExpressionList(l); });
}

// Empty when nothing stands between the brackets: never nil, so an aggregate
// without arguments is not written as (*).
std::unique_ptr<TSQLExpressionsList> MYSQLParser::BArgumentList() {
    if (TakeOption()) return BExpressionList();
    return Make<TSQLExpressionsList>(GetContext());
}

// The name CAST or GROUP_CONCAT as typed, a one-part name of the call.
std::unique_ptr<TSQLQualifiedName> MYSQLParser::BKeywordName() {
    // Reads the token that was taken last, so it has to be called right after TakeToken of the
    // keyword and before the bracket is taken. BCast and BGroupConcat call it in that place even
    // if the name is not needed in the end.
    auto name = Make<TSQLQualifiedName>(GetContext());
    name->AddPart(TastTokenIdentifier::CreateWith(GetContext(), false, CurrentToken().Text));
    return name;
}

// CAST '(' Expression AS DataType ')', or a call of a function named Cast,
// in one rule, so that the two readings never run side by side:
// CAST '(' ( '*' | ( ALL | DISTINCT ) ArgumentList | empty
//            | Expression ( AS DataType | { ',' Expression } ) ) ')'
void MYSQLParser::RCast(L& l) {
    // CAST is also a plain identifier, so the bracket behind it decides: without one this reading
    // ends here and the word is left to the column or the qualified call.
    Lookahead2(l, myLParen);
    Expect(l, myCAST);
    Expect(l, myLParen);
    Alternatives(l, {TW_TOKEN_ALT(myStar),
                     {Sets().Modifier,
                      [this](L& l) {
                          ExpectOneOf(l, kModifiers);
                          RArgumentList(l);
                      }},
                     {myRParen, [](L&) {}},
                     {Sets().ExpressionStart, [this](L& l) {
                          RCondition(l);
                          // The first expression is common to both forms and read once. What
                          // follows it decides: in CAST(a AS CHAR) the word AS leads to the type,
                          // in CAST(a, b) the comma leads to the remaining arguments, and in
                          // CAST(a) the bracket ends a call with one argument.
                          Alternatives(l, {{myAS,
                                            [this](L& l) {
                                                Expect(l, myAS);
                                                RDataType(l);
                                            }},
                                           {{myComma, myRParen}, [this](L& l) {
                                                Loop(l, myComma, [this](L& l) {
                                                    Expect(l, myComma);
                                                    RCondition(l);
                                                });
                                            }}});
                      }}});
    Expect(l, myRParen);
}

Node MYSQLParser::BCast() {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(myCAST);
    auto name = BKeywordName();
    TakeToken(myLParen);
    Node result;
    // The numbers follow RCast: star, quantifier, empty brackets, expression. The closing bracket
    // is not taken in any of the cases but once after the switch, which also holds for the cast
    // that leaves its case early.
    switch (TakeAlternative(4)) {
        case 0:
            TakeToken(myStar);
            result = StarCall(c, std::move(name));
            break;
        case 1: {
            // Taken in a statement of its own and not inside the call below, because C++ leaves
            // the order in which arguments are evaluated open, and the quantifier's token comes
            // before those of the list.
            const TvtCallQuantifier q =
                TakeOneOf(kModifiers).Kind == myDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
            result = MakeCallExpression(c, std::move(name), q, BArgumentList());
            break;
        }
        case 2:
            result = MakeCallExpression(c, std::move(name), TvtCallQuantifier::None, Make<TSQLExpressionsList>(c));
            break;
        default: {
            Node operand = BCondition();
            if (TakeAlternative(2) == 0) {
                TakeToken(myAS);
                auto cast = Make<TSQLExpressionCast>(c);
                cast->Operand.Set(std::move(operand));
                cast->TargetType.Set(BDataType());
                result = std::move(cast);
                break;
            }
            // The first expression was already built before the form was known, so it goes into
            // the list by hand and the loop adds the others. For CAST(a) the loop does not run.
            auto args = Make<TSQLExpressionsList>(c);
            args->Add(std::move(operand));
            while (LoopAgain()) {
                TakeToken(myComma);
                args->Add(BCondition());
            }
            result = MakeCallExpression(c, std::move(name), TvtCallQuantifier::None, std::move(args));
            break;
        }
    }
    TakeToken(myRParen);
    return result;
}

// GROUP_CONCAT '(' [ DISTINCT ] Expression { ',' Expression } [ OrderByClause ]
// [ SEPARATOR StringLiteral ] ')', or a call of a function of that name, in
// one rule: GROUP_CONCAT '(' ( '*' | ALL ArgumentList
// | [ DISTINCT ] [ Expression { ',' Expression } [ OrderByClause ] [ SEPARATOR StringLiteral ] ] ) ')'.
// It is the call unless DISTINCT before expressions, ORDER BY or SEPARATOR
// is written.
void MYSQLParser::RGroupConcat(L& l) {
    // As with CAST, the word alone is an ordinary name, and only a bracket right after it opens
    // this form.
    Lookahead2(l, myLParen);
    Expect(l, myGROUP_CONCAT);
    Expect(l, myLParen);
    Alternatives(l, {TW_TOKEN_ALT(myStar),
                     {myALL,
                      [this](L& l) {
                          Expect(l, myALL);
                          RArgumentList(l);
                      }},
                     {Sets().GroupConcatStart, [this](L& l) {
                          Option(l, myDISTINCT, [this](L& l) { Expect(l, myDISTINCT); });
                          // ORDER BY and SEPARATOR are offered only after at least one expression.
                          // BGroupConcat relies on this: if either was read, its argument list
                          // exists.
                          Option(l, Sets().ExpressionStart, [this](L& l) {
                              RExpressionList(l);
                              Option(l, myORDER, [this](L& l) { ROrderByClause(l); });
                              Option(l, mySEPARATOR, [this](L& l) {
                                  Expect(l, mySEPARATOR);
                                  RStringLiteral(l);
                              });
                          });
                      }}});
    Expect(l, myRParen);
}

Node MYSQLParser::BGroupConcat() {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(myGROUP_CONCAT);
    auto name = BKeywordName();
    TakeToken(myLParen);
    Node result;
    const int form = TakeAlternative(3);
    if (form == 0) {
        TakeToken(myStar);
        result = StarCall(c, std::move(name));
    } else if (form == 1) {
        TakeToken(myALL);
        result = MakeCallExpression(c, std::move(name), TvtCallQuantifier::All, BArgumentList());
    } else {
        const bool distinct = TakeOption();
        if (distinct) TakeToken(myDISTINCT);
        std::unique_ptr<TSQLExpressionsList> args;
        std::unique_ptr<TSQLOrderByClause> order;
        std::unique_ptr<TastTokenString> separator;
        if (TakeOption()) {
            args = BExpressionList();
            if (TakeOption()) order = BOrderByClause();
            if (TakeOption()) {
                TakeToken(mySEPARATOR);
                separator = BStringLiteral();
            }
        }
        // GROUP_CONCAT(a, b), GROUP_CONCAT() and GROUP_CONCAT(DISTINCT) become calls, the last
        // with a quantifier and an empty list. GROUP_CONCAT(DISTINCT a) and GROUP_CONCAT(a ORDER
        // BY a) go to the other branch, where args cannot be null, because each of the conditions
        // that lead there implies an expression.
        if (!(distinct && args) && !order && !separator) {
            if (!args) args = Make<TSQLExpressionsList>(c);
            result = MakeCallExpression(c, std::move(name),
                                        distinct ? TvtCallQuantifier::Distinct : TvtCallQuantifier::None,
                                        std::move(args));
        } else {
            auto e = Make<TSQLExpressionNodesList>(c);
            TastNodeWithList& nodes = e->EnsureNodes();
            nodes.AddKeyword("Group_Concat");
            nodes.AddSymbol("(");
            if (distinct) {
                nodes.AddKeyword("Distinct");
                nodes.AddSpace(2);
            }
            // Each round removes the first expression from the list, so the count falls to zero
            // and the order stays. The variable i does not index anything and only keeps the comma
            // away from the first expression.
            for (int i = 0; args->GetCount() > 0; ++i) {
                if (i > 0) {
                    nodes.AddSymbol(",");
                    nodes.AddSpace(2);
                }
                nodes.Add(args->Extract(0));
            }
            if (order) {
                nodes.AddKeyword("Order", true, 2);
                nodes.AddKeyword("By", true, 2);
                nodes.AddNode(std::move(order), true, 2);
            }
            if (separator) {
                nodes.AddKeyword("Separator", true, 2);
                nodes.AddNode(std::move(separator), true, 2);
            }
            nodes.AddSymbol(")");
            result = std::move(e);
        }
    }
    TakeToken(myRParen);
    return result;
}

// CONVERT '(' Expression ( USING | ',' ) Identifier ')'
void MYSQLParser::RConvert(L& l) {
    Expect(l, myCONVERT);
    Expect(l, myLParen);
    RCondition(l);
    // What follows the separator is one identifier for both forms: a character set after USING, or
    // a type's name after the comma, without a length. BConvert asks which separator was taken
    // only to write it again.
    ExpectOneOf(l, kConvertSeparators);
    RecognizeIdentifier(l);
    Expect(l, myRParen);
}

Node MYSQLParser::BConvert() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(myCONVERT);
    TakeToken(myLParen);
    nodes.AddKeyword("Convert");
    nodes.AddSymbol("(");
    // The expression becomes a node of its own between the words of the form. The list therefore
    // holds the parts in the order in which they are written, and the statements here must keep
    // that order.
    nodes.Add(BCondition());
    if (TakeOneOf(kConvertSeparators).Kind == myUSING)
        nodes.AddKeyword("Using", true, 2);
    else
        nodes.AddSymbol(",");
    nodes.AddNode(BuildIdentifier(), true, 2);
    TakeToken(myRParen);
    nodes.AddSymbol(")");
    return e;
}

// EXTRACT '(' ExtractField FROM Expression ')'
void MYSQLParser::RExtract(L& l) {
    Expect(l, myEXTRACT);
    Expect(l, myLParen);
    ExpectOneOf(l, kExtractFields);
    Expect(l, myFROM);
    RCondition(l);
    Expect(l, myRParen);
}

Node MYSQLParser::BExtract() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(myEXTRACT);
    TakeToken(myLParen);
    nodes.AddBuiltin("Extract");
    nodes.AddSymbol("(");
    // The field comes from the table and not from the typed text, so year is written as Year. The
    // index and the token are fetched in one expression, which takes the field before FROM is
    // taken below.
    nodes.AddKeyword(kExtractFieldNames[IndexIn(kExtractFields, TakeOneOf(kExtractFields).Kind)]);
    TakeToken(myFROM);
    nodes.AddKeyword("From", true, 2);
    nodes.AddNode(BCondition(), true, 2);
    TakeToken(myRParen);
    nodes.AddSymbol(")");
    return e;
}

// INTERVAL Expression unit: a level of nesting, as its expression may be
// another INTERVAL.
void MYSQLParser::RInterval(L& l) {
    Nest(l, [this](L& l) {
        Expect(l, myINTERVAL);
        // The unit ends the expression without a separator: in INTERVAL 1 DAY the condition takes
        // 1, and DAY cannot continue it. The same holds where a unit is also a name, as in
        // INTERVAL a DAY.
        RCondition(l);
        ExpectOneOf(l, kIntervalUnits);
    });
}

Node MYSQLParser::BInterval() {
    auto k = Make<TSQLExpressionConstant>(GetContext());
    TakeToken(myINTERVAL);
    k->AddKeyword("Interval");
    k->AddSpace(2);
    // The constant is a sequence of parts here, with the built expression in the middle: INTERVAL
    // 1 DAY gives the keyword Interval, the node for 1 and the keyword Day.
    k->Add(BCondition());
    k->AddKeyword(kIntervalUnitNames[IndexIn(kIntervalUnits, TakeOneOf(kIntervalUnits).Kind)], true, 2);
    return k;
}

// TypeName | the built-in types: plain; with an optional length; numeric
// with optional precision and scale; ENUM or SET with their values.
void MYSQLParser::RDataType(L& l) {
    const KindSets& s = Sets();
    // A word such as BIT or ENUM opens the first entry as a name and another as a built-in type.
    // In CAST(x AS BIT(3)) the name reading stops at the bracket, where AS's type should have
    // ended, and the built-in reading goes on. The order of the entries gives the group numbers in
    // BDataType.
    Alternatives(
        l, {{s.TypeNameStart, [this](L& l) { RQualifiedName(l); }},
            {s.PlainType, [this](L& l) { ExpectOneOf(l, kPlainTypes); }},
            {s.LengthType,
             [this](L& l) {
                 ExpectOneOf(l, kLengthTypes);
                 RLengthOption(l);
             }},
            {s.NamedLengthType,
             [this](L& l) {
                 // Without this test a plain BIT would be read twice, as a type name and as a
                 // built-in type whose length is left out. With it the plain word stays with the
                 // first entry, and only BIT(3) gets past this line.
                 Lookahead2(l, myLParen);
                 ExpectOneOf(l, kNamedLengthTypes);
                 RLengthOption(l);
             }},
            {s.CharType,
             [this](L& l) {
                 Option(l, myNATIONAL, [this](L& l) { Expect(l, myNATIONAL); });
                 ExpectOneOf(l, kCharTypes);
                 Option(l, myVARYING, [this](L& l) { Expect(l, myVARYING); });
                 RLengthOption(l);
             }},
            {s.NumericType,
             [this](L& l) {
                 // The set of the second entry contains DOUBLE as well, but kNumericTypes does
                 // not, so for DOUBLE that reading ends at its first token and the first entry
                 // alone remains.
                 Alternatives(l, {{myDOUBLE,
                                   [this](L& l) {
                                       Expect(l, myDOUBLE);
                                       Option(l, myPRECISION, [this](L& l) { Expect(l, myPRECISION); });
                                   }},
                                  {Sets().NumericType, [this](L& l) { ExpectOneOf(l, kNumericTypes); }}});
                 Option(l, myLParen, [this](L& l) {
                     Expect(l, myLParen);
                     Expect(l, myInteger);
                     // The scale is offered only inside the brackets and after a precision:
                     // DECIMAL, DECIMAL(10) and DECIMAL(10,2) are read, and brackets without a
                     // number are not.
                     Option(l, myComma, [this](L& l) {
                         Expect(l, myComma);
                         Expect(l, myInteger);
                     });
                     Expect(l, myRParen);
                 });
             }},
            {s.SetType, [this](L& l) {
                 ExpectOneOf(l, kSetTypes);
                 Expect(l, myLParen);
                 RStringLiteral(l);
                 Loop(l, myComma, [this](L& l) {
                     Expect(l, myComma);
                     RStringLiteral(l);
                 });
                 Expect(l, myRParen);
             }}});
}

// [ '(' integer ')' ]
void MYSQLParser::RLengthOption(L& l) {
    Option(l, myLParen, [this](L& l) {
        Expect(l, myLParen);
        Expect(l, myInteger);
        Expect(l, myRParen);
    });
}

void MYSQLParser::BLengthOptionInto(TastNodeWithList& words) {
    // Must be called exactly where the recognizer called RLengthOption, after the type's words. It
    // always consumes one recorded choice, also when there is no length to write.
    if (!TakeOption()) return;
    TakeToken(myLParen);
    words.AddSymbol("(");
    words.AddNumber(TakeToken(myInteger).Text);
    TakeToken(myRParen);
    words.AddSymbol(")");
}

std::unique_ptr<TSQLType> MYSQLParser::BDataType() {
    TvtBaseSQLContext* c = GetContext();
    const int group = TakeAlternative(7);
    // A user type keeps its name as typed, including the qualifiers, in a node of another class.
    // The remaining groups write the words of the built-in type into one list of tokens.
    if (group == 0) {
        auto type = Make<TSQLTypeUser>(c);
        type->Name.Set(BQualifiedName());
        return type;
    }
    auto type = Make<TSQLTypeStandard>(c);
    TastNodeWithList& words = type->EnsureTokens();
    switch (group) {
        case 1: words.AddKeyword(kPlainTypeNames[IndexIn(kPlainTypes, TakeOneOf(kPlainTypes).Kind)]); break;
        case 2:
            words.AddKeyword(kLengthTypeNames[IndexIn(kLengthTypes, TakeOneOf(kLengthTypes).Kind)]);
            BLengthOptionInto(words);
            break;
        case 3:
            words.AddKeyword(kNamedLengthTypeNames[IndexIn(kNamedLengthTypes, TakeOneOf(kNamedLengthTypes).Kind)]);
            BLengthOptionInto(words);
            break;
        case 4: {
            const bool national = TakeOption();
            if (national) {
                TakeToken(myNATIONAL);
                words.AddKeyword("National");
            }
            // The second argument is true only after NATIONAL, in line with the words further down
            // that follow another word and pass true. A plain CHAR begins the type and so has
            // nothing to be set apart from.
            words.AddKeyword(kCharTypeNames[IndexIn(kCharTypes, TakeOneOf(kCharTypes).Kind)], national, 2);
            if (TakeOption()) {
                TakeToken(myVARYING);
                words.AddKeyword("Varying", true, 2);
            }
            BLengthOptionInto(words);
            break;
        }
        case 5: {
            if (TakeAlternative(2) == 0) {
                TakeToken(myDOUBLE);
                words.AddKeyword("Double");
                if (TakeOption()) {
                    TakeToken(myPRECISION);
                    words.AddKeyword("Precision", true, 2);
                }
            } else {
                words.AddKeyword(kNumericTypeNames[IndexIn(kNumericTypes, TakeOneOf(kNumericTypes).Kind)]);
            }
            // Asked for DOUBLE and for the other numeric types alike, as the recognizer offers the
            // bracket after both. The scale inside is a second choice, asked only when the bracket
            // was there.
            if (TakeOption()) {
                TakeToken(myLParen);
                words.AddSymbol("(");
                words.AddNumber(TakeToken(myInteger).Text);
                if (TakeOption()) {
                    TakeToken(myComma);
                    words.AddSymbol(",");
                    words.AddNumber(TakeToken(myInteger).Text);
                }
                TakeToken(myRParen);
                words.AddSymbol(")");
            }
            break;
        }
        default: {
            words.AddKeyword(kSetTypeNames[IndexIn(kSetTypes, TakeOneOf(kSetTypes).Kind)]);
            TakeToken(myLParen);
            words.AddSymbol("(");
            words.AddNode(BStringLiteral());
            while (LoopAgain()) {
                TakeToken(myComma);
                words.AddSymbol(",");
                words.AddNode(BStringLiteral(), true, 2);
            }
            TakeToken(myRParen);
            words.AddSymbol(")");
            break;
        }
    }
    return type;
}

// ---- conditions: Expression is the OR level, TvtStandardParser's condition

// PredicateTail (only while conditions may lack their left operand, in a
// criteria cell) | AdditiveExpression [ PredicateTail ] | EXISTS ( Subquery ).
// The operand is read once, whether a tail follows or not.
void MYSQLParser::RPredicate(L& l) {
    // With FullExpressions set the first entry is closed by the empty set but keeps its number, so
    // BPredicate can switch on 0, 1 and 2 in both modes. Without it, "> 5" is a predicate whose
    // left operand is missing.
    Alternatives(l, {{FullExpressions ? Sets().None : Sets().TailStart, [this](L& l) { RPredicateTail(l); }},
                     {Sets().UnaryStart,
                      [this](L& l) {
                          // The tail is optional, so a bare value such as a + 1 is accepted as a
                          // predicate as well. Reading the operand under one entry spares a second
                          // pass over it for a = 1.
                          RAdditive(l);
                          Option(l, Sets().TailStart, [this](L& l) { RPredicateTail(l); });
                      }},
                     {myEXISTS, [this](L& l) {
                          Expect(l, myEXISTS);
                          Expect(l, myLParen);
                          RSubquery(l);
                          Expect(l, myRParen);
                      }}});
}

void MYSQLParser::RPredicateTail(L& l) {
    const KindSets& s = Sets();
    const auto negation = [this](L& l) { Option(l, myNOT, [this](L& l) { Expect(l, myNOT); }); };
    // Open only while the left operand may be missing, and only for the sign "=". In that mode "=
    // TRUE" opens the next entry too, and the two readings are kept apart by DropTruthComparisons.
    Alternatives(l, {{FullExpressions ? s.None : TvtKindSet{myEq},
                      [this](L& l) {
                          Expect(l, myEq);
                          Alternatives(l, {TW_TOKEN_ALT(myTRUE), TW_TOKEN_ALT(myFALSE)});
                      }},
                     {s.ComparisonOp,
                      [this](L& l) {
                          ExpectOneOf(l, kComparisonOps);
                          // Must come after the operator is consumed and before the right side is
                          // read, because it expects the current token of each reading to be the
                          // "=" and looks at the two tokens behind it.
                          if (!FullExpressions) DropTruthComparisons(l);
                          Alternatives(l, {{Sets().UnaryStart, [this](L& l) { RAdditive(l); }},
                                           {Sets().Quantifier, [this](L& l) {
                                                // ANY and SOME are names too, so "= ANY (SELECT 1)"
                                                // also opens the entry above as a column named ANY.
                                                // That reading cannot go past the bracket, as
                                                // RFunctionCall does not accept the word as a plain
                                                // call.
                                                ExpectOneOf(l, kQuantifiers);
                                                Expect(l, myLParen);
                                                RSubquery(l);
                                                Expect(l, myRParen);
                                            }}});
                      }},
                     {myIS,
                      [this, &negation](L& l) {
                          Expect(l, myIS);
                          negation(l);
                          Expect(l, myNULL);
                      }},
                     {{myNOT, myLIKE},
                      [this, &negation](L& l) {
                          // NOT opens three entries, LIKE, BETWEEN and IN, and the keyword after
                          // it leaves one of them alive. The negation is consumed inside each
                          // entry, so BPredicateTail finds it as the first choice of its case.
                          negation(l);
                          Expect(l, myLIKE);
                          RAdditive(l);
                          Option(l, myESCAPE, [this](L& l) {
                              Expect(l, myESCAPE);
                              RAdditive(l);
                          });
                      }},
                     {{myNOT, myBETWEEN},
                      [this, &negation](L& l) {
                          negation(l);
                          Expect(l, myBETWEEN);
                          // The bounds are additive expressions and not conditions, so that they
                          // stop at AND. In a BETWEEN 1 AND 5 AND b the first AND separates the
                          // bounds, and the second is left for the level above.
                          RAdditive(l);
                          Expect(l, myAND);
                          RAdditive(l);
                      }},
                     {{myNOT, myIN}, [this, &negation](L& l) {
                          negation(l);
                          Expect(l, myIN);
                          Expect(l, myLParen);
                          // An opening bracket begins a query as well as an expression. For IN
                          // ((1), 2) KeepQueries ends the first reading at once. For IN ((SELECT
                          // 1), 2) it goes on until the comma, and the list, with the sub-query as
                          // its first value, remains.
                          Alternatives(l, {{Sets().QueryStart,
                                            [this](L& l) {
                                                KeepQueries(l);
                                                RSubquery(l);
                                            }},
                                           {Sets().ExpressionStart, [this](L& l) { RExpressionList(l); }}});
                          Expect(l, myRParen);
                      }}});
}

// With conditions that may lack their left operand, "= TRUE" is a tail of
// its own, which wins over a comparison with a column named TRUE; that
// reading is followed only where more of an expression comes after the word
// ("= TRUE + 1", "= true.x"), so that a chain of "= TRUE" keeps one path.
void MYSQLParser::DropTruthComparisons(L& l) {
    const TvtBaseScanner& tokens = GetScanner();
    // Goes from the last reading to the first, so that a deletion does not move the readings still
    // to be looked at. KeepQueries and RRowCount walk the list in the same direction.
    for (int i = l.GetCount() - 1; i >= 0; --i) {
        const int at = l.GetPath(i)->GetTokenIndex();
        // For "= TRUE" at the end of the cell the next token is not in AfterName, so the
        // comparison with a column is dropped and the tail of its own stays. For "= TRUE + 1" the
        // plus is in AfterName and the comparison is kept, while the other reading cannot use the
        // plus.
        if (tokens.GetToken(at).Kind == myEq && Sets().Truth.Contains(tokens.GetToken(at + 1).Kind) &&
            !Sets().AfterName.Contains(tokens.GetToken(at + 2).Kind))
            l.Delete(i);
    }
}

Node MYSQLParser::BPredicate() {
    switch (TakeAlternative(3)) {
        // A missing operand goes on as a null pointer, and the nodes built from the tail then have
        // nothing on their left side. With FullExpressions set this number cannot occur, as its
        // entry is closed in RPredicate.
        case 0: return BPredicateTail(nullptr);
        case 1: {
            Node operand = BAdditive();
            if (TakeOption()) return BPredicateTail(std::move(operand));
            return operand;
        }
        default: {
            TakeToken(myEXISTS);
            TakeToken(myLParen);
            auto e = Make<TSQLExpressionExists>(GetContext());
            e->SubQuery.Set(BSubquery());
            TakeToken(myRParen);
            return e;
        }
    }
}

Node MYSQLParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    // Consumes one recorded choice on each call, so it has to stand exactly where the recognizer
    // offered NOT: after IS, but before LIKE, BETWEEN and IN.
    const auto negated = [this] {
        if (!TakeOption()) return false;
        TakeToken(myNOT);
        return true;
    };
    switch (TakeAlternative(6)) {
        case 0: {
            TakeToken(myEq);
            auto k = Make<TSQLExpressionConstant>(c);
            if (TakeAlternative(2) == 0) {
                TakeToken(myTRUE);
                k->AddKeyword("True");
            } else {
                TakeToken(myFALSE);
                k->AddKeyword("False");
            }
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), TSQLOperator::CreateWithText(c, "="),
                                                            std::move(k));
        }
        case 1: {
            // The operator is taken before the form of the right side is known, since it stands in
            // front of both a value and a quantifier. The right operand is set in a later
            // statement for the same reason of order.
            auto op = TSQLOperator::CreateWithText(c, TakeOneOf(kComparisonOps).Text);
            if (TakeAlternative(2) == 0) {
                auto bin = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
                bin->Right.Set(BAdditive());
                return bin;
            }
            const int q = IndexIn(kQuantifiers, TakeOneOf(kQuantifiers).Kind);
            TakeToken(myLParen);
            auto comp = TSQLExpressionCompWithSubQuery::CreateWith<TSQLExpressionCompWithSubQuery>(
                c, std::move(operand), std::move(op));
            comp->SubQuery.Set(BSubquery());
            // Holds the position in kQuantifiers, so = SOME (...) stores 1. The number is fixed by
            // that list.
            comp->Quantifier = static_cast<unsigned char>(q);
            TakeToken(myRParen);
            return comp;
        }
        case 2: {
            TakeToken(myIS);
            auto test = Make<TSQLExpressionIsNull>(c);
            test->Operand.Set(std::move(operand));
            test->Negated = negated();
            TakeToken(myNULL);
            return test;
        }
        case 3: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            like->Negated = negated();
            TakeToken(myLIKE);
            like->Keyword = "Like";
            like->Pattern.Set(BAdditive());
            if (TakeOption()) {
                TakeToken(myESCAPE);
                like->Escape.Set(BAdditive());
            }
            return like;
        }
        case 4: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            between->Negated = negated();
            TakeToken(myBETWEEN);
            between->Low.Set(BAdditive());
            TakeToken(myAND);
            between->High.Set(BAdditive());
            return between;
        }
        default: {
            // Kept in a variable because NOT stands before IN, while the node that takes the flag
            // can be chosen only after the bracket, when the recorded choice tells a sub-query
            // from a list.
            const bool isNot = negated();
            TakeToken(myIN);
            TakeToken(myLParen);
            Node result;
            if (TakeAlternative(2) == 0) {
                auto in = Make<TSQLExpressionInSubQuery>(c);
                in->Operand.Set(std::move(operand));
                in->SubQuery.Set(BSubquery());
                in->Negated = isNot;
                result = std::move(in);
            } else {
                auto in = Make<TSQLExpressionInSet>(c);
                in->Operand.Set(std::move(operand));
                in->Values.Set(BExpressionList());
                in->Negated = isNot;
                result = std::move(in);
            }
            TakeToken(myRParen);
            return result;
        }
    }
}

// ---- SELECT statements

// QueryExpression [ ';' ]
void MYSQLParser::RSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, mySemicolon, [this](L& l) { Expect(l, mySemicolon); });
}

Node MYSQLParser::BStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BQueryExpression(*st);
    // The semicolon leaves no trace in the tree but is taken all the same, so that the token is
    // not left over after the statement.
    if (TakeOption()) TakeToken(mySemicolon);
    return st;
}

// A sub-query where an expression or a FROM list may stand is read only
// where SELECT follows the brackets that open it: otherwise the reading dies
// at the end of those brackets, and nested brackets would keep one such
// reading alive per level.
void MYSQLParser::KeepQueries(L& l) {
    const TvtBaseScanner& tokens = GetScanner();
    for (int i = l.GetCount() - 1; i >= 0; --i) {
        // The current token of a reading is the last one it consumed, so the search begins one
        // further and skips opening brackets. From "((SELECT" it arrives at SELECT and keeps the
        // reading, from "((a" it arrives at a and deletes it. The same test works before the first
        // bracket and, as in the IN list, behind it.
        int at = l.GetPath(i)->GetTokenIndex() + 1;
        while (tokens.GetToken(at).Kind == myLParen) ++at;
        if (tokens.GetToken(at).Kind != mySELECT) l.Delete(i);
    }
}

// The body of sub-queries, IN, EXISTS and derived tables.
void MYSQLParser::RSubquery(L& l) { RQueryExpression(l); }

std::unique_ptr<TSQLSubSelectStatement> MYSQLParser::BSubquery() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    return st;
}

// SelectClause [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
// [ ORDER BY ... ] [ LIMIT ... ] [ PROCEDURE ... ] [ FOR UPDATE | LOCK IN SHARE MODE ]
void MYSQLParser::RQuerySpecification(L& l) {
    RSelectClause(l);
    // The options stand in the fixed order of the clauses, and each gives one recorded choice
    // whether it is used or not. BQuerySpecification has to ask for them in the same order, so a
    // clause is added or moved in both.
    Option(l, myFROM, [this](L& l) {
        Expect(l, myFROM);
        // The source itself is optional, so FROM with nothing behind it is accepted. The builder
        // then sets a From clause without sources, which differs from a query where FROM is not
        // written and From stays unset.
        Option(l, Sets().SourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, myWHERE, [this](L& l) {
        Expect(l, myWHERE);
        RCondition(l);
    });
    Option(l, myGROUP, [this](L& l) { RGroupByWithRollup(l); });
    Option(l, myHAVING, [this](L& l) {
        Expect(l, myHAVING);
        RCondition(l);
    });
    Option(l, myORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, myLIMIT, [this](L& l) { RLimitClause(l); });
    Option(l, myPROCEDURE, [this](L& l) {
        Expect(l, myPROCEDURE);
        RFunctionCall(l, true);
    });
    Option(l, Sets().LockStart, [this](L& l) { RLockingClause(l); });
}

std::unique_ptr<TSQLSubQueryExpression> MYSQLParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    // LIMIT, PROCEDURE, the lock, INTO and the select options are held by the extender and not by
    // the general query node. It may be null, and then these clauses are still taken from the
    // tokens but not stored.
    auto* ext = ExtenderOf<TMYSQLSubQuerySelectExpressionExtender>(*q);
    BSelectClause(*q, ext);
    if (TakeOption()) {
        auto from = Make<TSQLFromClause>(c);
        TakeToken(myFROM);
        if (TakeOption()) BTableReference(*from);
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(myWHERE);
        q->Where.Set(BCondition());
    }
    // BGroupByWithRollup answers the general node type, so the pointer is released and cast
    // without a check at run time. The cast holds only as long as the node built there is a
    // TSQLGroupByList.
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByWithRollup().release())));
    if (TakeOption()) {
        TakeToken(myHAVING);
        q->Having.Set(BCondition());
    }
    if (TakeOption()) q->OrderBy.Set(BOrderByClause());
    if (TakeOption()) {
        // The three forms of LIMIT come back as a plain node and are cast to TSQLLimit without a
        // check, so the class of each form has to derive from it.
        auto limit = std::unique_ptr<TSQLLimit>(static_cast<TSQLLimit*>(BLimitClause().release()));
        if (ext) ext->LimitClause.Set(std::move(limit));
    }
    if (TakeOption()) {
        TakeToken(myPROCEDURE);
        Node call = BFunctionCall();
        if (ext) ext->ProcedureClause.Set(std::move(call));
    }
    if (TakeOption()) {
        const unsigned char mode = BLockingClause();
        if (ext) ext->LockMode = mode;
    }
    return q;
}

// SELECT [ ALL | DISTINCT | DISTINCTROW ] { select option } SelectList [ IntoClause ]:
// the mode before the options.
void MYSQLParser::RSelectClause(L& l) {
    Expect(l, mySELECT);
    // The last entry accepts anything and consumes nothing, for a SELECT without a mode, and has
    // the number 3 in the builder. Before ALL or DISTINCT it is open too, but no select option or
    // item begins with these words, so that reading does not last.
    Alternatives(l, {TW_TOKEN_ALT(myALL), TW_TOKEN_ALT(myDISTINCT), TW_TOKEN_ALT(myDISTINCTROW), TW_NOTHING_ALT});
    Loop(l, Sets().SelectOption, [this](L& l) { ExpectOneOf(l, kSelectOptions); });
    RSelectItems(l);
    // DenyInto closes the option with the empty set and does not skip it. The builder may
    // therefore ask for INTO in either case, and finds it not taken when it was denied.
    Option(l, DenyInto ? TvtFirst(Sets().None) : TvtFirst(myINTO), [this](L& l) { RIntoClause(l); });
}

void MYSQLParser::BSelectClause(TSQLSubQuerySelectExpression& q, TMYSQLSubQuerySelectExpressionExtender* ext) {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(mySELECT);
    switch (TakeAlternative(4)) {
        case 0:
            TakeToken(myALL);
            q.SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 1:
            TakeToken(myDISTINCT);
            q.SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        case 2:
            TakeToken(myDISTINCTROW);
            q.SelectMode.Set(Make<TSQLSubQuerySelectModeDistinctRow>(c));
            break;
        default: break;
    }
    // Each option sets the bit of its position in kSelectOptions, so the order in which they are
    // written is not kept and a repeated one changes nothing. STRAIGHT_JOIN with SQL_CACHE,
    // positions 1 and 5, gives 2 + 32 = 34.
    uint8_t options = 0;
    while (LoopAgain()) options |= static_cast<uint8_t>(1u << IndexIn(kSelectOptions, TakeOneOf(kSelectOptions).Kind));
    if (ext) ext->SelectOptions = options;
    q.SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectItems().release())));
    if (TakeOption()) BIntoClause(ext);
}

// INTO OUTFILE StringLiteral [ FIELDS [ TERMINATED BY s ] [ [ OPTIONALLY ] ENCLOSED BY s ]
// [ ESCAPED BY s ] ] [ LINES [ STARTING BY s ] [ TERMINATED BY s ] ] | INTO DUMPFILE StringLiteral
void MYSQLParser::RIntoClause(L& l) {
    const auto byString = [this](L& l, int word) {
        Expect(l, word);
        Expect(l, myBY);
        RStringLiteral(l);
    };
    // Both entries begin with INTO, since only the second word tells the forms apart, and each
    // consumes INTO itself. The wrong one ends at OUTFILE or DUMPFILE.
    Alternatives(l, {{myINTO,
                      [this, &byString](L& l) {
                          Expect(l, myINTO);
                          Expect(l, myOUTFILE);
                          RStringLiteral(l);
                          Option(l, myFIELDS, [this, &byString](L& l) {
                              Expect(l, myFIELDS);
                              // The parts are separate options in one fixed order, so each may be
                              // missing but none may come earlier than shown. FIELDS with no part
                              // behind it is accepted too.
                              Option(l, myTERMINATED, [&byString](L& l) { byString(l, myTERMINATED); });
                              Option(l, Sets().EnclosedStart, [this, &byString](L& l) {
                                  Option(l, myOPTIONALLY, [this](L& l) { Expect(l, myOPTIONALLY); });
                                  byString(l, myENCLOSED);
                              });
                              Option(l, myESCAPED, [&byString](L& l) { byString(l, myESCAPED); });
                          });
                          Option(l, myLINES, [this, &byString](L& l) {
                              Expect(l, myLINES);
                              Option(l, mySTARTING, [&byString](L& l) { byString(l, mySTARTING); });
                              Option(l, myTERMINATED, [&byString](L& l) { byString(l, myTERMINATED); });
                          });
                      }},
                     {myINTO, [this](L& l) {
                          Expect(l, myINTO);
                          Expect(l, myDUMPFILE);
                          RStringLiteral(l);
                      }}});
}

void MYSQLParser::BIntoClause(TMYSQLSubQuerySelectExpressionExtender* ext) {
    TvtBaseSQLContext* c = GetContext();
    // The counterpart of the recognizer's lambda of the same name: it takes the word, BY and the
    // string, and answers the string alone. The caller must have asked for the option before, as
    // the lambda asks for none.
    const auto byString = [this](int word) {
        TakeToken(word);
        TakeToken(myBY);
        return BStringLiteral();
    };
    std::unique_ptr<TMYSQLSelectIntoFile> into;
    if (TakeAlternative(2) == 0) {
        TakeToken(myINTO);
        TakeToken(myOUTFILE);
        auto out = Make<TMYSQLSelectIntoOutfile>(c);
        out->FileName.Set(BStringLiteral());
        if (TakeOption()) {
            TakeToken(myFIELDS);
            if (TakeOption()) out->FieldsTerminatedBy.Set(byString(myTERMINATED));
            // Two choices in a row: the outer one tells whether the ENCLOSED part is there, the
            // inner one whether OPTIONALLY precedes it. The inner one may be asked only when the
            // outer one was taken.
            if (TakeOption()) {
                if (TakeOption()) {
                    TakeToken(myOPTIONALLY);
                    out->FieldsOptionallyEnclosed = true;
                }
                out->FieldsEnclosedBy.Set(byString(myENCLOSED));
            }
            if (TakeOption()) out->FieldsEscapedBy.Set(byString(myESCAPED));
        }
        if (TakeOption()) {
            TakeToken(myLINES);
            if (TakeOption()) out->LinesStartingBy.Set(byString(mySTARTING));
            if (TakeOption()) out->LinesTerminatedBy.Set(byString(myTERMINATED));
        }
        into = std::move(out);
    } else {
        TakeToken(myINTO);
        TakeToken(myDUMPFILE);
        auto dump = Make<TMYSQLSelectIntoDumpFile>(c);
        dump->FileName.Set(BStringLiteral());
        into = std::move(dump);
    }
    if (ext) ext->IntoClause.Set(std::move(into));
}

// '*' | ObjectName '.*' | Expression [ [ AS ] AliasName ]
void MYSQLParser::RSelectItem(L& l) {
    // For "t.*" both the second and the third entry start on the name. The second needs the token
    // for dot and star together, at which the expression cannot go on, while for "t.a" it is the
    // second that ends. "db.t.*" works in the same way, with db as the qualifier.
    Alternatives(l, {TW_TOKEN_ALT(myStar),
                     {Sets().QualifierStart,
                      [this](L& l) {
                          RObjectName(l);
                          Expect(l, myDotStar);
                      }},
                     {Sets().ExpressionStart, [this](L& l) {
                          RCondition(l);
                          Option(l, Sets().ItemAliasStart, [this](L& l) {
                              Option(l, myAS, [this](L& l) { Expect(l, myAS); });
                              RAliasName(l);
                          });
                      }}});
}

Node MYSQLParser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(myStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BObjectName());
            TakeToken(myDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            // The position is noted before the expression is built, so that the text taken since
            // then covers exactly the expression, without the alias that follows.
            const int before = TakenTokenIndex();
            item->Expression.Set(BCondition());
            item->WrittenText = TextTakenSince(before);
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                // The outer choice stands for the alias, this inner one for the word AS in front
                // of it. AsWritten is set only when the word was there, so "a b" and "a AS b" can
                // be told apart later.
                if (TakeOption()) {
                    TakeToken(myAS);
                    alias->AsWritten = 1;
                }
                alias->Name.Set(BAliasName());
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// Identifier | StringLiteral
void MYSQLParser::RAliasName(L& l) {
    // A name may also be the introducer of a string, so both entries can open on one. For "a b"
    // the string reading ends because no string follows b, and for a name with a string behind it
    // the first entry would leave the string unread.
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                     {Sets().StringStart, [this](L& l) { RStringLiteral(l); }}});
}

Node MYSQLParser::BAliasName() {
    if (TakeAlternative(2) == 0) return BuildIdentifier();
    return BStringLiteral();
}

// GROUP BY Expression { ',' Expression } [ WITH ROLLUP ]
void MYSQLParser::RGroupByWithRollup(L& l) {
    RGroupByClause(l);
    // ROLLUP is required once WITH is taken. The option is recorded after the whole list of GROUP
    // BY, so the builder asks for it only after BGroupByClause has finished.
    Option(l, myWITH, [this](L& l) {
        Expect(l, myWITH);
        Expect(l, myROLLUP);
    });
}

Node MYSQLParser::BGroupByWithRollup() {
    Node group = BGroupByClause();
    if (TakeOption()) {
        TakeToken(myWITH);
        TakeToken(myROLLUP);
        // The flag belongs to the extender of the list node. It is set only here, so a GROUP BY
        // without the clause leaves it as it was.
        if (auto* ext = ExtenderOf<TMYSQLGroupByListExtender>(*group)) ext->WithRollup = true;
    }
    return group;
}

void MYSQLParser::ROrderByClause(L& l) { RValueOrderBy(l); }
std::unique_ptr<TSQLOrderByClause> MYSQLParser::BOrderByClause() { return BValueOrderBy(); }

// LIMIT ( count OFFSET offset | offset ',' count | count )
void MYSQLParser::RLimitClause(L& l) {
    Expect(l, myLIMIT);
    // Each form starts with a number, and the token after it decides between them. For "LIMIT 10"
    // the first two entries end where OFFSET or the comma is missing, for "LIMIT 10 OFFSET 5" the
    // third reading cannot use OFFSET.
    Alternatives(l, {{myInteger,
                      [this](L& l) {
                          RRowCount(l);
                          Expect(l, myOFFSET);
                          RRowCount(l);
                      }},
                     {myInteger,
                      [this](L& l) {
                          RRowCount(l);
                          Expect(l, myComma);
                          RRowCount(l);
                      }},
                     {myInteger, [this](L& l) { RRowCount(l); }}});
}

// An integer up to 2^64-1, the largest count the servers take: a larger one
// is refused at its token.
void MYSQLParser::RRowCount(L& l) {
    uint64_t value = 0;
    // Tests the token after the current one before it is consumed, so that a reading with a number
    // that is too large ends in front of that number. A token that is no decimal number at all
    // fails the same test.
    for (int i = l.GetCount() - 1; i >= 0; --i)
        if (!ReadRowCount(GetScanner().GetToken(l.GetPath(i)->GetTokenIndex() + 1).Text, value)) l.Delete(i);
    Expect(l, myInteger);
}

uint64_t MYSQLParser::BRowCount() {
    uint64_t value = 0;
    // The result of the conversion needs no test here, because RRowCount let through only numbers
    // that convert.
    ReadRowCount(TakeToken(myInteger).Text, value);
    return value;
}

Node MYSQLParser::BLimitClause() {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(myLIMIT);
    switch (TakeAlternative(3)) {
        case 0: {
            auto limit = Make<TSQLLimitOffset>(c);
            // The two forms write their numbers in opposite order: "LIMIT 10 OFFSET 5" and "LIMIT
            // 5, 10" both mean a count of 10 and an offset of 5. They become different classes, so
            // the form that was typed can be told from the node, and each field is filled in the
            // order of its tokens.
            limit->Count = BRowCount();
            TakeToken(myOFFSET);
            limit->Offset = BRowCount();
            return limit;
        }
        case 1: {
            auto limit = Make<TSQLOffsetLimit>(c);
            limit->Offset = BRowCount();
            TakeToken(myComma);
            limit->Count = BRowCount();
            return limit;
        }
        default: {
            auto limit = Make<TSQLLimit>(c);
            limit->Count = BRowCount();
            return limit;
        }
    }
}

// FOR UPDATE | LOCK IN SHARE MODE
void MYSQLParser::RLockingClause(L& l) {
    Alternatives(l, {{myFOR,
                      [this](L& l) {
                          Expect(l, myFOR);
                          Expect(l, myUPDATE);
                      }},
                     {myLOCK, [this](L& l) {
                          Expect(l, myLOCK);
                          Expect(l, myIN);
                          Expect(l, mySHARE);
                          Expect(l, myMODE);
                      }}});
}

unsigned char MYSQLParser::BLockingClause() {
    if (TakeAlternative(2) == 0) {
        TakeToken(myFOR);
        // The result is one of two constants of the extender. When no locking clause is written,
        // BQuerySpecification does not call this method and leaves LockMode as it is.
        TakeToken(myUPDATE);
        return TMYSQLSubQuerySelectExpressionExtender::lmForUpdate;
    }
    TakeToken(myLOCK);
    TakeToken(myIN);
    TakeToken(mySHARE);
    TakeToken(myMODE);
    return TMYSQLSubQuerySelectExpressionExtender::lmShareMode;
}

// ---- FROM sources and joins

// '(' ( FromList ')' | Subquery ')' TableAlias ) | ObjectName '(' ArgumentList ')' [ TableAlias ]
// | ObjectName [ TableAlias ]: a derived table needs its alias.
void MYSQLParser::RTableSource(L& l) {
    // After a bracket the source is either a group of sources or a derived table. A name may be a
    // function or an object, and the bracket behind the name tells which: the function entry
    // requires it, and the object entry has no use for it.
    Alternatives(l, {{myLParen,
                      [this](L& l) {
                          Expect(l, myLParen);
                          Alternatives(l, {{Sets().SourceStart,
                                            [this](L& l) {
                                                RTableReference(l);
                                                Expect(l, myRParen);
                                            }},
                                           {Sets().QueryStart, [this](L& l) {
                                                // For "((SELECT 1) a)" both inner readings pass this
                                                // test, as SELECT follows the brackets. The
                                                // sub-query reading then meets the alias a where it
                                                // needs a closing bracket, and the group, with the
                                                // derived table inside it, remains.
                                                KeepQueries(l);
                                                RSubquery(l);
                                                Expect(l, myRParen);
                                                RObjectAlias(l);
                                            }}});
                      }},
                     {Sets().QualifierStart,
                      [this](L& l) {
                          RObjectName(l);
                          Expect(l, myLParen);
                          RArgumentList(l);
                          Expect(l, myRParen);
                          ROptionalAlias(l);
                      }},
                     {Sets().QualifierStart, [this](L& l) {
                          RObjectName(l);
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> MYSQLParser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            TakeToken(myLParen);
            // A second choice after the bracket: number 0 is the group, which takes its closing
            // bracket and has no alias, and number 1 is the derived table, whose alias is built
            // after its bracket without asking, because the recognizer requires it.
            if (TakeAlternative(2) == 0) {
                auto group = Make<TSQLFromGroup>(c);
                BTableReference(*group);
                TakeToken(myRParen);
                return group;
            }
            auto q = Make<TSQLFromQuery>(c);
            q->Statement.Set(BSubquery());
            TakeToken(myRParen);
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BObjectName());
            TakeToken(myLParen);
            // A call without arguments, as in f(), still gets a list, which is empty. The
            // arguments are set after the name and before the alias, in the order of the tokens.
            f->Arguments.Set(BArgumentList());
            TakeToken(myRParen);
            BOptionalAlias(*f);
            return f;
        }
        default: {
            auto o = Make<TSQLFromObject>(c);
            o->SetName(BObjectName());
            BOptionalAlias(*o);
            return o;
        }
    }
}
