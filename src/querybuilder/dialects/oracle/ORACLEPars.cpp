/*
 * Reads Oracle SELECT statements and makes query tree nodes of them, in two passes over one
 * grammar. Methods that begin with R take a list of paths through the tokens and follow the
 * alternatives the next token allows; their B partners then take the same tokens and choices in
 * the same order and build the nodes. An Option, Loop or Alternatives in an R method therefore
 * needs its TakeOption, LoopAgain or TakeAlternative at the same place of the B method. KindSets
 * holds the lookahead sets that steer the choices, while VersionNumber and FullExpressions switch
 * parts of the grammar on and off.
 */
#include "querybuilder/dialects/oracle/ORACLEPars.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/oracle/ORACLEScan.h"
#include "querybuilder/dialects/oracle/vtOracleNodes.h"

using namespace oracle;

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// The kinds a step takes one of (ExpectOneOf records which).
const TvtKinds kLiteralTokens{orInteger, orReal,  orNULL, orString, orHexNumber, orDateTimeEscape,
                              orSYSDATE, orUID,   orUSER, orROWID,  orLEVEL};
const TvtKinds kParameters{orQuestionParameter, orColonParameter, orAmpersandParameter};
const TvtKinds kKeywordFunctions{orALL, orDISTINCT, orSET, orUNIQUE};
const TvtKinds kQuantifiers{orALL, orDISTINCT};
const TvtKinds kComparisonOps{orEq, orNe, orBangEq, orLe, orBangGt, orLt, orGe, orBangLt, orGt};
// The place in this list is what BPredicateTail stores as a comparison's Quantifier: ALL is 0,
// SOME 1 and ANY 2. Reordering the list would change the meaning of the stored number.
const TvtKinds kComparisonQuantifiers{orALL, orSOME, orANY};
const TvtKinds kAdditiveOps{orPlus, orMinus, orConcat};
const TvtKinds kMultiplicativeOps{orStar, orSlash};
const TvtKinds kSigns{orMinus, orPlus};
const TvtKinds kOuterSides{orLEFT, orRIGHT, orFULL};
// The slash is also the division sign in kMultiplicativeOps; RPrior has to tell the two uses apart
// by what follows.
const TvtKinds kTerminators{orSemicolon, orSlash};
const TvtKinds kPartitionWords{orPARTITION, orSUBPARTITION};
const TvtKinds kNumbers{orInteger, orReal};
const TvtKinds kOrderKinds{orASC, orDESC};
const TvtKinds kNullsPositions{orFIRST, orLAST};
const TvtKinds kWindowUnits{orROWS, orRANGE};
const TvtKinds kFrameDirections{orPRECEDING, orFOLLOWING};
const TvtKinds kDatetimeFields{orYEAR, orMONTH, orDAY, orHOUR, orMINUTE};
const TvtKinds kExtractFields{orYEAR, orMONTH, orDAY, orHOUR, orMINUTE, orSECOND, orTIMEZONE_HOUR, orTIMEZONE_MINUTE};
const TvtKinds kSemantics{orBYTE, orCHAR};
const TvtKinds kSizedTypes{orNVARCHAR2, orRAW};
const TvtKinds kScaledTypes{orNUMBER, orDECIMAL, orDEC, orNUMERIC};
const TvtKinds kOptionalSizeTypes{orUROWID, orNCHAR, orVARCHAR, orFLOAT};
const TvtKinds kPlainTypes{orLONG, orBINARY_FLOAT, orBINARY_DOUBLE, orLONG_RAW, orROWID, orCLOB, orNCLOB,
                           orBLOB, orBFILE, orINT, orINTEGER, orSMALLINT, orREAL, orDATE};
const TvtKinds kTimeTypes{orTIME, orTIMESTAMP};
const TvtKinds kNavOptions{orIGNORE, orKEEP};
const TvtKinds kRuleOrders{orAUTOMATIC, orSEQUENTIAL};
const TvtKinds kReturnRows{orALL, orUPDATED};

// Makes the lookahead set of a step from the very list that ExpectOneOf accepts, so that a kind
// added to the list opens the branch as well.
TvtKindSet SetOf(const TvtKinds& kinds) {
    TvtKindSet set;
    for (int i = 0; i < kinds.Count(); ++i) set.Add(kinds[i]);
    return set;
}

// The lookahead sets of the grammar, each written once from its productions.
struct KindSets {
    // Stays empty on purpose. A branch or option whose first set is None cannot be entered, yet it
    // keeps its place, so the numbers that the builders get from TakeAlternative are the same for
    // each version and mode.
    TvtKindSet None;
    TvtKindSet Identifier;        // names and the 58 keywords that may stand as names
    TvtKindSet RoutineStart;      // a routine's or user type's name: an Identifier or '@'
    TvtKindSet KeywordFunction;   // reserved words that may name a function
    TvtKindSet ColumnStart;       // an Identifier or ROWNUM
    TvtKindSet Literal;           // constants and pseudo-columns, intervals among them
    TvtKindSet Parameter;
    TvtKindSet PrimaryStart;
    TvtKindSet ExpressionStart;   // a primary or a sign
    TvtKindSet ComparedStart;     // the right side of a comparison: no call named ALL
    TvtKindSet PlainArgumentStart;  // a call's arguments that begin with no quantifier, or none
    TvtKindSet Quantifier;        // ALL or DISTINCT inside a call
    TvtKindSet CallForm;          // what may follow CAST ( in a call that is no CAST expression
    TvtKindSet AdditiveOp;
    TvtKindSet MultiplicativeOp;
    TvtKindSet ContinuingOp;      // operators that would carry on an expression
    TvtKindSet Comparison;
    TvtKindSet ComparisonQuantifier;
    TvtKindSet TailStart;         // a predicate without its left operand
    TvtKindSet PredicateStart;
    TvtKindSet LoosePredicateStart;
    TvtKindSet ConditionStart;
    TvtKindSet SelectItemStart;
    TvtKindSet ItemAliasStart;
    TvtKindSet TableAliasStart;
    TvtKindSet FromSourceStart;
    TvtKindSet JoinStart;         // from version 9
    TvtKindSet CommaJoin;         // every version
    TvtKindSet JoinKindStart;
    TvtKindSet OuterSide;
    TvtKindSet SetOperator;
    TvtKindSet QueryAfterBrackets;  // what follows the brackets of a query in brackets
    TvtKindSet SubqueryStart;
    TvtKindSet Terminator;
    TvtKindSet Hierarchical;
    TvtKindSet WaitModes;         // from version 9; NOWAIT alone before
    TvtKindSet PartitionWord;
    TvtKindSet OrderKind;
    TvtKindSet WindowUnit;
    TvtKindSet WindowBoundStart;
    TvtKindSet DatetimeField;     // the fields that take a precision but no scale
    TvtKindSet Semantics;         // BYTE or CHAR after a size
    TvtKindSet TypeWord;          // the words a built-in type begins with
    TvtKindSet SizedType;         // types whose size must be given
    TvtKindSet ScaledType;
    TvtKindSet OptionalSize;      // types whose size may be given
    TvtKindSet PlainType;         // one word, no size
    TvtKindSet TimeType;
    TvtKindSet NavOption;
    TvtKindSet RuleKind;
    TvtKindSet RuleOrder;

    // Later sets are copied from earlier ones, so the order of these statements matters: a set
    // copied before its source is filled would lack those kinds. PrimaryStart, for example, needs
    // Literal, ColumnStart, RoutineStart, KeywordFunction and Parameter to be complete.
    KindSets() {
        Identifier = {orIdentifier, orQuotedIdentifier, orAUTO,   orBASE64,     orBINARY,   orCAST,
                      orCONCAT,     orCUBE,             orELEMENTS, orEXPAND,   orEXPLICIT, orFAST,
                      orFASTFIRSTROW, orFORCE,          orHASH,   orKEEP,       orKEEPFIXED, orLOOP,
                      orMAXDOP,     orMERGE,            orMODEL,  orNOLOCK,     orPAGLOCK,  orRAW,
                      orREADCOMMITED, orREADPAST,       orREADUNCOMMITED, orREMOTE, orREPEATABLEREAD, orROBUST,
                      orROLLUP,     orROWLOCK,          orSEED,   orSERIALIZABLE, orTABLOCK, orTABLOCKX,
                      orTIES,       orUPDLOCK,          orVIEWS,  orXLOCK,      orXML,      orXMLDATA,
                      orMONTH,      orDAY,              orHOUR,   orMINUTE,     orYEAR,     orZONE,
                      orAVG,        orSUM,              orCOUNT,  orMAX,        orMIN,      orSTDEV,
                      orSTDEVP,     orVAR,              orVARP,   orTRUE,       orFALSE,    orROWID};
        RoutineStart = Identifier;
        RoutineStart.Add(orAt);
        // ALL, DISTINCT, SET and UNIQUE are no Identifiers, so calls of functions with these names
        // need a set of their own.
        KeywordFunction = SetOf(kKeywordFunctions);
        ColumnStart = Identifier;
        ColumnStart.Add(orROWNUM);
        // ROWID comes in here and is an Identifier as well, so a primary that begins with it can
        // be read as a literal or as a column. LEVEL is only a literal.
        Literal = SetOf(kLiteralTokens);
        Literal.Add(orINTERVAL);
        Parameter = SetOf(kParameters);
        PrimaryStart.Add(Literal).Add(ColumnStart).Add(RoutineStart).Add(KeywordFunction).Add(Parameter);
        for (int k : {orLParen, orCASE, orSUBSTRING, orPRIOR, orEXTRACT}) PrimaryStart.Add(k);
        ExpressionStart = PrimaryStart;
        ExpressionStart.Add(orPlus).Add(orMinus);
        // ALL can begin an expression, as the name of a function. After a comparison operator it
        // has to be the quantifier, and taking it out here leaves a > ALL (...) only that reading.
        ComparedStart = ExpressionStart;
        ComparedStart.Remove(orALL);
        Quantifier = SetOf(kQuantifiers);
        // ALL and DISTINCT go out because RCallArguments reads them as the call's quantifier. The
        // closing bracket comes in because f() has no arguments and the branch is chosen by the
        // token after the opening bracket.
        PlainArgumentStart = ExpressionStart;
        PlainArgumentStart.Remove(orALL).Remove(orDISTINCT).Add(orRParen);
        CallForm = Quantifier;
        CallForm.Add(orStar).Add(orRParen);
        AdditiveOp = SetOf(kAdditiveOps);
        MultiplicativeOp = SetOf(kMultiplicativeOps);
        ContinuingOp = AdditiveOp;
        ContinuingOp.Add(MultiplicativeOp);
        Comparison = SetOf(kComparisonOps);
        ComparisonQuantifier = SetOf(kComparisonQuantifiers);
        // NOT belongs here since NOT LIKE, NOT BETWEEN and NOT IN are tails too.
        TailStart = Comparison;
        for (int k : {orIS, orLIKE, orBETWEEN, orIN, orNOT}) TailStart.Add(k);
        PredicateStart = ExpressionStart;
        PredicateStart.Add(orEXISTS);
        LoosePredicateStart = PredicateStart;
        // Lets a predicate begin with its operator, such as > 5 or NOT IN (1, 2); RNot and
        // RPredicate use this set while FullExpressions is off.
        LoosePredicateStart.Add(TailStart);
        ConditionStart = LoosePredicateStart;
        SelectItemStart = ExpressionStart;
        SelectItemStart.Add(orStar);
        // A select item may take a string as its alias, a table may not: compare TableAliasStart,
        // which has no orString.
        ItemAliasStart = Identifier;
        ItemAliasStart.Add(orString).Add(orAS);
        TableAliasStart = Identifier;
        TableAliasStart.Add(orAS);
        FromSourceStart = Identifier;
        FromSourceStart.Add(orLParen).Add(orONLY).Add(orTABLE);
        // orJOIN stands among the kinds because a bare JOIN is an inner join; RJoinKind then reads
        // nothing and leaves the word to RJoinClause.
        JoinKindStart = {orINNER, orLEFT, orRIGHT, orFULL, orJOIN};
        JoinStart = JoinKindStart;
        JoinStart.Add(orComma).Add(orCROSS);
        CommaJoin = {orComma};
        OuterSide = SetOf(kOuterSides);
        SetOperator = {orUNION, orINTERSECT, orMINUS};
        // These two words show that a run of opening brackets leads into a query; LookaheadPastRun
        // tests for them behind the brackets.
        QueryAfterBrackets = {orSELECT, orWITH};
        SubqueryStart = QueryAfterBrackets;
        SubqueryStart.Add(orLParen);
        Terminator = SetOf(kTerminators);
        Hierarchical = {orSTART, orCONNECT};
        WaitModes = {orNOWAIT, orWAIT};
        PartitionWord = SetOf(kPartitionWords);
        OrderKind = SetOf(kOrderKinds);
        WindowUnit = SetOf(kWindowUnits);
        // BETWEEN is in neither part of this set, so a window frame's BETWEEN form and its single
        // bound are told apart by one token.
        WindowBoundStart = ExpressionStart;
        WindowBoundStart.Add(orCURRENT).Add(orUNBOUNDED);
        DatetimeField = SetOf(kDatetimeFields);
        Semantics = SetOf(kSemantics);
        SizedType = SetOf(kSizedTypes);
        ScaledType = SetOf(kScaledTypes);
        OptionalSize = SetOf(kOptionalSizeTypes);
        PlainType = SetOf(kPlainTypes);
        TimeType = SetOf(kTimeTypes);
        // RAW and ROWID are type words and Identifiers at once, so RDatatype may read either as a
        // built-in type or as the name of a user type.
        TypeWord.Add(SizedType).Add(ScaledType).Add(OptionalSize).Add(PlainType).Add(TimeType);
        for (int k : {orVARCHAR2, orDOUBLE, orCHAR, orNATIONAL, orCHARACTER, orBIT, orINTERVAL}) TypeWord.Add(k);
        NavOption = SetOf(kNavOptions);
        RuleKind = {orUPDATE, orUPSERT};
        RuleOrder = SetOf(kRuleOrders);
    }
};

const KindSets& Sets() {
    // Built once, on the first call, and then only read. The object lives until the program ends,
    // so references to its sets, such as the one RBinaryLevel's loop body captures, stay valid.
    static const KindSets sets;
    return sets;
}

// How the builders write keywords: types, fields, constants and words that
// name a function.
const KeywordEntry kWritten[] = {
    {"VarChar2", orVARCHAR2}, {"NVarChar2", orNVARCHAR2}, {"Number", orNUMBER}, {"Long", orLONG},
    {"Binary_Float", orBINARY_FLOAT}, {"Binary_Double", orBINARY_DOUBLE}, {"Raw", orRAW},
    {"Long_Raw", orLONG_RAW}, {"RowId", orROWID}, {"URowId", orUROWID}, {"Char", orCHAR}, {"NChar", orNCHAR},
    {"CLOB", orCLOB}, {"NCLOB", orNCLOB}, {"BLOB", orBLOB}, {"BFile", orBFILE}, {"Int", orINT},
    {"Integer", orINTEGER}, {"SmallInt", orSMALLINT}, {"Real", orREAL}, {"Date", orDATE}, {"VarChar", orVARCHAR},
    {"Float", orFLOAT}, {"Decimal", orDECIMAL}, {"Dec", orDEC}, {"Numeric", orNUMERIC}, {"Time", orTIME},
    {"TimeStamp", orTIMESTAMP}, {"Bit", orBIT}, {"Byte", orBYTE}, {"Year", orYEAR}, {"Month", orMONTH}, {"Day", orDAY},
    {"Hour", orHOUR}, {"Minute", orMINUTE}, {"Second", orSECOND}, {"TimeZone_Hour", orTIMEZONE_HOUR},
    {"TimeZone_Minute", orTIMEZONE_MINUTE}, {"Null", orNULL}, {"SysDate", orSYSDATE}, {"UId", orUID},
    {"User", orUSER}, {"All", orALL}, {"Distinct", orDISTINCT}, {"Set", orSET}, {"Unique", orUNIQUE},
    {"Rows", orROWS}, {"Range", orRANGE}, {"Preceding", orPRECEDING}, {"Following", orFOLLOWING},
    {"Union", orUNION}, {"Intersect", orINTERSECT}, {"Minus", orMINUS}};

// Gives the spelling the tree uses for a keyword, whatever case the source had: UNION, union and
// Union all become Union. The table is searched from its start, which is enough for its few dozen
// entries.
std::string Written(int kind) {
    for (const KeywordEntry& w : kWritten)
        if (w.Kind == kind) return w.Text;
    // A kind that reaches this line is missing from kWritten. Whoever lets a builder pass a new
    // kind to Written must add its spelling there, or building fails here although recognition
    // succeeded.
    throw EvtReplayError("No written form for token kind " + std::to_string(kind));
}


template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    // The context comes first in the making of a node; the builders go through this one helper
    // when a node needs no further arguments.
    return TastNodeBase::New<T>(c);
}

template <class T>
T* ExtenderOf(const TastNode& node) {
    // Gives null when the node carries no extender or one of another class. The callers test for
    // that before they store an Oracle clause.
    return dynamic_cast<T*>(node.GetExtender());
}

template <class T>
std::unique_ptr<T> Downcast(Node node) {
    // No check is made: the caller must know the node's real class. BModelColumnList may use it
    // because BItemAlias makes a TSQLAliasExpressionAlias in both of its forms. Ownership passes
    // from the old pointer to the new one.
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
}

// The integer token's value fits WAIT's 32-bit number of seconds.
bool FitsInt32(const std::string& digits) {
    // from_chars reports an overflow instead of throwing: 2147483647 is accepted and 2147483648 is
    // not. The end is compared too, so that a number followed by other characters does not count
    // as fitting.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

// An alternative that is one token: the kind is written once and serves both as the lookahead and
// as the token to take.
#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}
// An alternative that reads nothing and may be entered before any token, so it competes with the
// others instead of waiting for them to fail.
#define TW_NOTHING_ALT {TvtFirst::Any(), [](L&) {}}

// ---- entries

ORACLEParser::ORACLEParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) : TvtBaseParser(scanner, context) {
    // The two lists pair up by position, round with round and square with square. Square brackets
    // are needed for the cell references of the MODEL clause.
    SetBrackets({orLParen, orLBracket}, {orRParen, orRBracket});
}

TvtKindSet ORACLEParser::PredicateWordKinds() const {
    // Works on a copy, so the shared TailStart is not changed by the words added to it.
    TvtKindSet kinds = Sets().TailStart;
    return kinds.Add(orEXISTS).Add(orAND).Add(orOR).Add(orESCAPE);
}

// The entries below come in pairs and only pass the call on. A build is the replay of the
// recognition with the same name; calling it after another one would take choices that were made
// for a different rule.
void ORACLEParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
std::unique_ptr<TastNode> ORACLEParser::BuildSelectStatement() { return BSelectStatement(); }
void ORACLEParser::RecognizeQualifiedName(L& l) { RObjectName(l); }
std::unique_ptr<TSQLQualifiedName> ORACLEParser::BuildQualifiedName() { return BObjectName(); }
void ORACLEParser::RecognizeExpression(L& l) { RExpression(l); }
std::unique_ptr<TastNode> ORACLEParser::BuildExpression() { return BExpression(); }
void ORACLEParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> ORACLEParser::BuildSelectItem() { return BSelectItem(); }
void ORACLEParser::RecognizeCondition(L& l) { RCondition(l); }
std::unique_ptr<TastNode> ORACLEParser::BuildCondition() { return BCondition(); }
void ORACLEParser::RecognizeFromSource(L& l) { RFromSource(l); }
std::unique_ptr<TastNode> ORACLEParser::BuildFromSource() { return BFromSource(); }

// ---- shared shapes

void ORACLEParser::RCommaList(L& l, Rule item) {
    (this->*item)(l);
    // The list needs at least one item, read above. After a comma another item must follow, so a
    // trailing comma ends the path.
    Loop(l, orComma, [this, item](L& l) {
        Expect(l, orComma);
        (this->*item)(l);
    });
}

template <class Item>
void ORACLEParser::BCommaList(Item item) {
    // The callable takes one item and stores it where the caller wants. It runs once before the
    // first LoopAgain, matching the item that RCommaList reads outside its loop.
    item();
    while (LoopAgain()) {
        TakeToken(orComma);
        item();
    }
}

void ORACLEParser::RBinaryLevel(L& l, const TvtKindSet& operators, Rule operand) {
    (this->*operand)(l);
    // The set is captured by reference, so callers must pass one that outlives the call, as those
    // from Sets() do. ExpectInSet takes the operator and BBinaryLevel takes it back with
    // TakeTokenInSet.
    Loop(l, operators, [this, &operators, operand](L& l) {
        ExpectInSet(l, operators);
        (this->*operand)(l);
    });
}

Node ORACLEParser::BBinaryLevel(const TvtKindSet& operators, Node (ORACLEParser::*operand)()) {
    Node result = (this->*operand)();
    // Each round makes the tree so far the left operand, which groups from the left: a - b - c
    // starts as a, becomes a - b and ends as (a - b) - c. Grouping from the right would change the
    // value.
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeTokenInSet(operators).Text);
        binary->Right.Set((this->*operand)());
        result = std::move(binary);
    }
    return result;
}

template <class Keep>
void ORACLEParser::KeepPaths(L& l, Keep keep) {
    // Runs from the last path to the first, because deleting one moves those behind it. The test
    // gets the index of the token that comes next on the path, one past the last token read;
    // dropping all the paths ends the reading.
    for (int i = l.GetCount() - 1; i >= 0; --i)
        if (!keep(l.GetPath(i)->GetTokenIndex() + 1)) l.Delete(i);
}

// ---- names

// Identifier = ident | quotedIdent | one of the 58 keywords that are no reserved words
void ORACLEParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().Identifier); }

std::unique_ptr<TastTokenIdentifier> ORACLEParser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(Sets().Identifier);
    // Only the quoted form loses its quotes, and the flag true keeps the fact that it was quoted,
    // which the bare text no longer shows. Keywords used as names arrive here as plain text in the
    // spelling of the source.
    if (t.Kind == orQuotedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// Identifier { '.' Identifier }
void ORACLEParser::RDottedName(L& l) {
    RecognizeIdentifier(l);
    Loop(l, orDot, [this](L& l) {
        Expect(l, orDot);
        RecognizeIdentifier(l);
    });
}

// Parts are read outermost first; each is put before the others.
void ORACLEParser::BDottedNameInto(TSQLQualifiedName& name) {
    // The parts arrive as written, for scott.emp.ename first scott, then emp, then ename, and
    // AddPart puts them into their places.
    name.AddPart(BuildIdentifier());
    while (LoopAgain()) {
        TakeToken(orDot);
        name.AddPart(BuildIdentifier());
    }
}

// [ '@' Identifier ]: a database link.
void ORACLEParser::RLink(L& l) {
    // The link stands once, after the whole dotted name, and takes a single Identifier: a dot
    // after it is not read as part of the link.
    Option(l, orAt, [this](L& l) {
        Expect(l, orAt);
        RecognizeIdentifier(l);
    });
}

void ORACLEParser::BLinkInto(TSQLQualifiedName& name) {
    // RLink's Option is recorded when there is no link as well, so this question must be asked in
    // each case; leaving it out would shift the answers to the questions after it.
    if (!TakeOption()) return;
    TakeToken(orAt);
    name.SetLinkName(BuildIdentifier());
}

void ORACLEParser::RObjectName(L& l) {
    RDottedName(l);
    RLink(l);
}

std::unique_ptr<TSQLDatabaseObject> ORACLEParser::BObjectName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    BDottedNameInto(*name);
    BLinkInto(*name);
    return name;
}

// ( ROWNUM | Identifier { '.' ( Identifier | ROWNUM ) } ) [ '@' Identifier ] [ '(' '+' ')' ]:
// ROWNUM is the last part; "(+)" marks the outer side of a join.
void ORACLEParser::RColumnReference(L& l) {
    // ROWNUM alone is alternative 0 and a name is alternative 1. Inside the loop below the order
    // is the other way round, and BColumnReference depends on both orders.
    Alternatives(l, {TW_TOKEN_ALT(orROWNUM), {Sets().Identifier, [this](L& l) {
                                                  RecognizeIdentifier(l);
                                                  Loop(l, orDot, [this](L& l) {
                                                      Expect(l, orDot);
                                                      Alternatives(l, {{Sets().Identifier,
                                                                        [this](L& l) { RecognizeIdentifier(l); }},
                                                                       {orROWNUM, [this](L& l) {
                                                                            Expect(l, orROWNUM);
                                                                            // A dot after ROWNUM ends the path, so that it can
                                                                            // stand only as the last part: emp.ROWNUM is read,
                                                                            // emp.ROWNUM.x is not.
                                                                            LookaheadNot(l, orDot);
                                                                        }}});
                                                  });
                                              }}});
    RLink(l);
    Option(l, orLParen, [this](L& l) {
        // Looks at the token after the bracket before the mark is begun. In f(x) that token is no
        // plus, so the option is not entered there and the bracket remains for a call.
        Lookahead2(l, orPlus);
        Expect(l, orLParen);
        Expect(l, orPlus);
        Expect(l, orRParen);
    });
}

std::unique_ptr<TSQLObjectColumn> ORACLEParser::BColumnReference() {
    TvtBaseSQLContext* c = GetContext();
    auto col = Make<TSQLObjectColumn>(c);
    // Written as a keyword token with a fixed spelling, not as an identifier, so ROWNUM does not
    // turn into an ordinary column name in the tree.
    auto rownum = [&] {
        TakeToken(orROWNUM);
        col->AddPart(TastToken::CreateWithText<TastTokenKeyword>(c, "RowNum"));
    };
    // Here 0 means ROWNUM, while in the loop below 0 means an Identifier, following the order of
    // the two Alternatives in RColumnReference.
    if (TakeAlternative(2) == 0) {
        rownum();
    } else {
        col->AddPart(BuildIdentifier());
        while (LoopAgain()) {
            TakeToken(orDot);
            if (TakeAlternative(2) == 0)
                col->AddPart(BuildIdentifier());
            else
                rownum();
        }
    }
    BLinkInto(*col);
    // The mark leaves no node of its own; it becomes the flag OuterJoin of the column.
    if (TakeOption()) {
        TakeToken(orLParen);
        TakeToken(orPlus);
        TakeToken(orRParen);
        col->OuterJoin = true;
    }
    return col;
}

// Identifier { '.' Identifier } [ '@' Identifier ] | '@' Identifier: a
// routine's or a user type's name. CAST directly before '(' is the CAST
// production's, which reads calls named so too.
void ORACLEParser::RRoutineName(L& l) {
    // Taken apart from CAST, which needs a second look. A copy of the shared set is changed here,
    // not the set itself.
    static const TvtKindSet kNotCast = TvtKindSet(Sets().Identifier).Remove(orCAST);
    static const TvtKinds kOpening{orLParen};
    Alternatives(l, {{kNotCast, [this](L& l) { RObjectName(l); }},
                     {orCAST,
                      [this](L& l) {
                          // With a bracket next the path ends, since RCastOrCall reads cast(x) as
                          // well and the same text would have two readings. A name that merely
                          // begins with it, such as cast.f, goes on, as its next token is a dot.
                          Lookahead2NotInSet(l, kOpening);
                          RObjectName(l);
                      }},
                     {orAt, [this](L& l) {
                          Expect(l, orAt);
                          RecognizeIdentifier(l);
                      }}});
}

std::unique_ptr<TSQLQualifiedName> ORACLEParser::BRoutineName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    // Alternatives 0 and 1 read the same tokens and differ only in the lookahead, so one branch
    // builds both. The third has no name parts, just the link.
    if (TakeAlternative(3) < 2) {
        BDottedNameInto(*name);
        BLinkInto(*name);
    } else {
        TakeToken(orAt);
        name->SetLinkName(BuildIdentifier());
    }
    return name;
}

// ---- statements

// [ WITH ... ] QueryExpression [ ORDER BY ] [ FOR UPDATE ] [ restriction ] [ ';' | '/' ]
void ORACLEParser::RSelectStatement(L& l) {
    // The order of these steps is the order of the clauses in the text. WITH can come at both
    // ends: here it introduces named queries, after the query it begins a restriction such as WITH
    // READ ONLY.
    RWithOption(l);
    RQueryExpression(l);
    Option(l, orORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, orFOR, [this](L& l) { RForUpdateClause(l); });
    Option(l, orWITH, [this](L& l) { RRestrictionClause(l); });
    // The terminator is accepted but leaves no trace in the tree.
    Option(l, Sets().Terminator, [this](L& l) { ExpectOneOf(l, kTerminators); });
}

Node ORACLEParser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BWithOptionInto(*st);
    // The statement node is itself the chain of queries, so the members are added directly to it
    // and no node stands between.
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    auto* ext = ExtenderOf<ToraSQLSelectStatementExtender>(*st);
    if (TakeOption()) {
        auto forUpdate = BForUpdateClause();
        // The clause is built before the extender is asked for: its tokens and choices must be
        // taken so that the steps after it line up, even if there is nowhere to store the result,
        // in which case it is dropped.
        if (ext) ext->ForUpdatePart.Set(std::move(forUpdate));
    }
    if (TakeOption()) {
        auto restriction = BRestrictionClause();
        if (ext) ext->RestrictionPart.Set(std::move(restriction));
    }
    // Takes the semicolon or slash without keeping it.
    if (TakeOption()) TakeOneOf(kTerminators);
    return st;
}

// From version 9: [ WITH name AS ( Subquery ) { ',' name AS ( Subquery ) } ]
void ORACLEParser::RWithOption(L& l) {
    // Before version 9 the option is still offered, but with an empty first set, so it is recorded
    // as not taken. BWithOptionInto can then ask its question without knowing the version.
    Option(l, VersionNumber > 8 ? TvtFirst(orWITH) : TvtFirst(Sets().None), [this](L& l) {
        Expect(l, orWITH);
        RCommaList(l, &ORACLEParser::RFactoredSubquery);
    });
}

void ORACLEParser::RFactoredSubquery(L& l) {
    RecognizeIdentifier(l);
    Expect(l, orAS);
    // The brackets belong to the item and not to the query, so they are taken here, and the
    // subquery inside may have its own WITH and ORDER BY.
    Expect(l, orLParen);
    RSubquery(l);
    Expect(l, orRParen);
}

void ORACLEParser::BWithOptionInto(TSQLSubSelectStatement& statement) {
    if (!TakeOption()) return;
    TvtBaseSQLContext* c = GetContext();
    // The clause is attached only after the list is complete; a statement without WITH keeps an
    // unset WithClause and not an empty one.
    auto with = Make<TSQLWithClause>(c);
    TakeToken(orWITH);
    BCommaList([&] {
        auto item = Make<TSQLWithClauseItem>(c);
        item->Name.Set(BuildIdentifier());
        TakeToken(orAS);
        TakeToken(orLParen);
        item->Statement.Set(BSubquery());
        TakeToken(orRParen);
        with->Add(std::move(item));
    });
    statement.WithClause.Set(std::move(with));
}

// [ WITH ... ] QueryExpression [ ORDER BY ]: a query inside brackets.
void ORACLEParser::RSubquery(L& l) {
    // Differs from RSelectStatement in what may follow: no FOR UPDATE, no restriction and no
    // terminator. A place that allows a restriction, like a query in FROM, reads it after this
    // rule.
    RWithOption(l);
    RQueryExpression(l);
    Option(l, orORDER, [this](L& l) { ROrderByClause(l); });
}

std::unique_ptr<TSQLSubSelectStatement> ORACLEParser::BSubquery() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BWithOptionInto(*st);
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    return st;
}

// QueryTerm { ( UNION [ ALL ] | INTERSECT | MINUS ) QueryTerm }: one flat chain.
void ORACLEParser::RQueryExpression(L& l) {
    // Several alternatives can reach the same query from the same token. In FROM ((SELECT ... the
    // bracketed list and the bracketed subquery of RFromSource both arrive at that SELECT, which
    // is why the rule runs under a Memo key.
    Memo(l, MemoQuery, [this](L& l) {
        RQueryTerm(l);
        Loop(l, Sets().SetOperator, [this](L& l) {
            Alternatives(l, {{orUNION,
                              [this](L& l) {
                                  Expect(l, orUNION);
                                  // ALL is an option of UNION alone, so the other two operators
                                  // record no choice here.
                                  Option(l, orALL, [this](L& l) { Expect(l, orALL); });
                              }},
                             TW_TOKEN_ALT(orINTERSECT),
                             TW_TOKEN_ALT(orMINUS)});
            RQueryTerm(l);
        });
    });
}

void ORACLEParser::BQueryExpression(TSQLSubQueryExpressions& chain) {
    // The first member gets neither operator nor ALL here, as nothing stands before it. For a
    // UNION ALL b MINUS c the chain holds a, then b with Union and All, then c with Minus; the
    // operators are not ranked against each other.
    chain.AddMember(BQueryTerm());
    while (LoopAgain()) {
        static const int kOperators[] = {orUNION, orINTERSECT, orMINUS};
        // The array repeats the order of the Alternatives in RQueryExpression; the number picks
        // the kind and the next line takes that token.
        const int op = kOperators[TakeAlternative(3)];
        TakeToken(op);
        // The order of the test matters: after INTERSECT or MINUS no option was recorded, and
        // TakeOption would use up an answer meant for a later step. The short circuit keeps it
        // from being asked.
        const bool all = op == orUNION && TakeOption();
        if (all) TakeToken(orALL);
        auto term = BQueryTerm();
        term->SetOperator = Written(op);
        term->All = all;
        chain.AddMember(std::move(term));
    }
}

void ORACLEParser::RQueryTerm(L& l) {
    // A bracketed term holds a query expression and not a full subquery, so WITH and ORDER BY are
    // not read directly inside these brackets.
    Alternatives(l, {{orSELECT, [this](L& l) { RQueryBlock(l); }}, {orLParen, [this](L& l) {
                                                                        Expect(l, orLParen);
                                                                        RQueryExpression(l);
                                                                        Expect(l, orRParen);
                                                                    }}});
}

std::unique_ptr<TSQLSubQueryExpression> ORACLEParser::BQueryTerm() {
    if (TakeAlternative(2) == 0) return BQueryBlock();
    TakeToken(orLParen);
    // Brackets give a nested chain. It keeps a grouping that the flat outer chain could not show,
    // as in a MINUS (b UNION c).
    auto group = Make<TSQLSubQueryExpressions>(GetContext());
    BQueryExpression(*group);
    TakeToken(orRParen);
    return group;
}

// SELECT [ ALL | DISTINCT | UNIQUE ] [ SelectItem { ',' SelectItem } ] [ FROM [ FromList ] ]
// [ WHERE Condition ] [ hierarchical clause ] [ GROUP BY ... ] [ HAVING Condition ] [ MODEL ... ]
void ORACLEParser::RQueryBlock(L& l) {
    const KindSets& s = Sets();
    Expect(l, orSELECT);
    // Reading nothing is number 0 and may be tried before any word. So SELECT DISTINCT (a) allows
    // two readings: the mode followed by a bracketed item, or a call of a function named DISTINCT.
    Alternatives(l, {TW_NOTHING_ALT, TW_TOKEN_ALT(orALL), TW_TOKEN_ALT(orDISTINCT), TW_TOKEN_ALT(orUNIQUE)});
    // The list may be missing, and so may the sources after FROM below; a query that is still
    // being written can thus be read.
    Option(l, s.SelectItemStart, [this](L& l) { RCommaList(l, &ORACLEParser::RSelectItem); });
    Option(l, orFROM, [this](L& l) {
        Expect(l, orFROM);
        Option(l, Sets().FromSourceStart, [this](L& l) { RFromList(l); });
    });
    Option(l, orWHERE, [this](L& l) {
        Expect(l, orWHERE);
        RCondition(l);
    });
    // An empty first set switches the clause off up to version 8, while BQueryBlock still gets its
    // recorded answer.
    Option(l, VersionNumber > 8 ? s.Hierarchical : s.None, [this](L& l) { RHierarchicalClause(l); });
    Option(l, orGROUP, [this](L& l) {
        Expect(l, orGROUP);
        Expect(l, orBY);
        // Grouping items are plain expressions. ROLLUP and CUBE are Identifiers in this grammar,
        // so ROLLUP(a, b) is read as an ordinary call.
        RCommaList(l, &ORACLEParser::RExpression);
    });
    Option(l, orHAVING, [this](L& l) {
        Expect(l, orHAVING);
        RCondition(l);
    });
    Option(l, orMODEL, [this](L& l) { RModelClause(l); });
}

std::unique_ptr<TSQLSubQueryExpression> ORACLEParser::BQueryBlock() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    auto* ext = ExtenderOf<ToraSQLSubQueryExtender>(*q);
    TakeToken(orSELECT);
    // The numbers follow the Alternatives in RQueryBlock: 0 is no word, and then SelectMode stays
    // unset, which differs from a written ALL.
    switch (TakeAlternative(4)) {
        case 1: TakeToken(orALL); q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c)); break;
        case 2: TakeToken(orDISTINCT); q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c)); break;
        case 3: TakeToken(orUNIQUE); q->SelectMode.Set(Make<TSQLSubQuerySelectModeUnique>(c)); break;
        default: break;
    }
    // The list node is made even when no item follows, so the query has one in each case; the same
    // holds for the FROM clause once the word FROM is there.
    TSQLSelectItems& items = q->EnsureSelectList();
    // The qualified name calls the Add of TastNodeWithList itself, which takes the general node
    // that BSelectItem returns.
    if (TakeOption()) BCommaList([&] { items.TastNodeWithList::Add(BSelectItem()); });
    if (TakeOption()) {
        TakeToken(orFROM);
        TSQLFromClause& from = q->EnsureFrom();
        if (TakeOption()) BFromListInto(from);
    }
    if (TakeOption()) {
        TakeToken(orWHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption()) {
        auto hierarchical = BHierarchicalClause();
        // As with the statement's clauses, the part is built first and dropped if the query has no
        // Oracle extender; skipping the build would leave its tokens untaken.
        if (ext) ext->HierarchicalPart.Set(std::move(hierarchical));
    }
    if (TakeOption()) {
        TakeToken(orGROUP);
        TakeToken(orBY);
        auto group = Make<TSQLGroupByList>(c);
        BCommaList([&] { group->Add(BExpression()); });
        // A query without GROUP BY keeps GroupBy unset; the list is made only inside this option.
        q->GroupBy.Set(std::move(group));
    }
    if (TakeOption()) {
        TakeToken(orHAVING);
        q->Having.Set(BCondition());
    }
    if (TakeOption()) {
        auto model = BModelClause();
        if (ext) ext->ModelPart.Set(std::move(model));
    }
    return q;
}

// '*' | ObjectName '.*' | Expression [ [ AS ] Alias ]
void ORACLEParser::RSelectItem(L& l) {
    // A name can begin the second and the third alternative, so both are followed until the token
    // after the name decides: for emp.* it is the single token orDotStar, otherwise only the
    // expression goes on.
    Alternatives(l, {TW_TOKEN_ALT(orStar),
                     {Sets().Identifier,
                      [this](L& l) {
                          RObjectName(l);
                          Expect(l, orDotStar);
                      }},
                     {Sets().ExpressionStart, [this](L& l) {
                          RExpression(l);
                          Option(l, Sets().ItemAliasStart, [this](L& l) { RItemAlias(l); });
                      }}});
}

Node ORACLEParser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(orStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BObjectName());
            TakeToken(orDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            // The position is noted before the expression and the text is taken before the alias.
            // For sal * 2 AS x the item keeps the text of sal * 2 without the alias.
            const int before = TakenTokenIndex();
            item->Expression.Set(BExpression());
            item->WrittenText = TextTakenSince(before);
            if (TakeOption()) item->Alias.Set(BItemAlias());
            return item;
        }
    }
}

// Identifier | string
void ORACLEParser::RAlias(L& l) {
    // RTableAlias does not use this rule, since a string is allowed only where a select item or a
    // model column is named.
    Alternatives(l, {{Sets().Identifier, [this](L& l) { RecognizeIdentifier(l); }}, TW_TOKEN_ALT(orString)});
}

void ORACLEParser::BAliasInto(TSQLAliasExpression& alias) {
    if (TakeAlternative(2) == 0)
        alias.Name.Set(BuildIdentifier());
    else
        alias.Name.Set(TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(orString).Text));
}

// [ AS ] Alias: of a select item or a model column.
void ORACLEParser::RItemAlias(L& l) {
    // The callers enter this rule only after a look at ItemAliasStart. If AS was written a name
    // must follow; without it the name itself opened the rule.
    Option(l, orAS, [this](L& l) { Expect(l, orAS); });
    RAlias(l);
}

std::unique_ptr<TSQLAliasExpression> ORACLEParser::BItemAlias() {
    auto alias = Make<TSQLAliasExpressionAlias>(GetContext());
    if (TakeOption()) {
        TakeToken(orAS);
        // Remembers that AS was there, so that the difference between a x and a AS x is not lost
        // in the tree.
        alias->AsWritten = 1;
    }
    BAliasInto(*alias);
    return alias;
}

// ORDER [ SIBLINGS ] BY OrderByItem { ',' OrderByItem }
void ORACLEParser::ROrderByClause(L& l) {
    Expect(l, orORDER);
    // Accepted wherever an ORDER BY is read, also without CONNECT BY; no check of the query around
    // it is made here.
    Option(l, orSIBLINGS, [this](L& l) { Expect(l, orSIBLINGS); });
    Expect(l, orBY);
    RCommaList(l, &ORACLEParser::ROrderByItem);
}

// Expression [ ASC | DESC ] [ NULLS ( FIRST | LAST ) ]
void ORACLEParser::ROrderByItem(L& l) {
    RExpression(l);
    Option(l, Sets().OrderKind, [this](L& l) { ExpectOneOf(l, kOrderKinds); });
    Option(l, orNULLS, [this](L& l) {
        // After NULLS one of FIRST and LAST must follow; the word alone ends the path.
        Expect(l, orNULLS);
        ExpectOneOf(l, kNullsPositions);
    });
}

std::unique_ptr<TSQLOrderByClause> ORACLEParser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(orORDER);
    if (TakeOption()) {
        TakeToken(orSIBLINGS);
        order->Siblings = true;
    }
    TakeToken(orBY);
    BCommaList([&] {
        Node expression = BExpression();
        // TakeOneOf runs only if the option was taken. Nothing written and ASC both give false, so
        // a written ASC is not kept.
        const bool descending = TakeOption() && TakeOneOf(kOrderKinds).Kind == orDESC;
        // Three states: nothing written, nulls first, nulls last. The database's own default stays
        // in force as long as this remains onNone.
        unsigned char nulls = TSQLOrderByItem::onNone;
        if (TakeOption()) {
            TakeToken(orNULLS);
            nulls = TakeOneOf(kNullsPositions).Kind == orFIRST ? TSQLOrderByItem::onFirst : TSQLOrderByItem::onLast;
        }
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expression), descending, nulls));
    });
    return order;
}

// FOR UPDATE [ OF ColumnReference { ',' ColumnReference } ] [ NOWAIT | WAIT integer ]:
// WAIT from version 9, its seconds a 32-bit number.
void ORACLEParser::RForUpdateClause(L& l) {
    const KindSets& s = Sets();
    Expect(l, orFOR);
    Expect(l, orUPDATE);
    Option(l, orOF, [this](L& l) {
        Expect(l, orOF);
        // These are column references and not expressions, so FOR UPDATE OF a + 1 is refused after
        // the a.
        RCommaList(l, &ORACLEParser::RColumnReference);
    });
    const bool wait = VersionNumber > 8;
    // Before version 9 only NOWAIT opens the option. The alternatives inside still number two, so
    // that BForUpdateClause may ask with TakeAlternative(2) for each version.
    Option(l, wait ? s.WaitModes : TvtKindSet{orNOWAIT}, [this, wait](L& l) {
        Alternatives(l, {TW_TOKEN_ALT(orNOWAIT), {wait ? TvtFirst(orWAIT) : TvtFirst(Sets().None), [this](L& l) {
                                                      Expect(l, orWAIT);
                                                      // Drops the paths whose number of seconds is too
                                                      // large before it is taken, which is what lets the
                                                      // builder convert it without overflow. A token that
                                                      // is no integer is kept here and refused by the
                                                      // Expect that follows.
                                                      KeepPaths(l, [this](int next) {
                                                          const TvtToken& t = GetScanner().GetToken(next);
                                                          return t.Kind != orInteger || FitsInt32(t.Text);
                                                      });
                                                      Expect(l, orInteger);
                                                  }}});
    });
}

std::unique_ptr<ToraSQLForUpdateClause> ORACLEParser::BForUpdateClause() {
    auto clause = Make<ToraSQLForUpdateClause>(GetContext());
    TakeToken(orFOR);
    TakeToken(orUPDATE);
    if (TakeOption()) {
        TakeToken(orOF);
        BCommaList([&] { clause->Add(BColumnReference()); });
    }
    if (TakeOption()) {
        if (TakeAlternative(2) == 0) {
            TakeToken(orNOWAIT);
            clause->WaitMode = ToraSQLForUpdateClause::wmNoWait;
        } else {
            TakeToken(orWAIT);
            clause->WaitMode = ToraSQLForUpdateClause::wmWait;
            // Relies on the test in RForUpdateClause: only digits that fit 32 bits come this far,
            // so stoi has no reason to throw.
            clause->WaitSeconds = std::stoi(TakeToken(orInteger).Text);
        }
    }
    return clause;
}

// WITH ( READ ONLY | CHECK OPTION [ CONSTRAINT Condition ] )
void ORACLEParser::RRestrictionClause(L& l) {
    Expect(l, orWITH);
    // READ and CHECK differ in their first word, so one token settles the alternative.
    Alternatives(l, {{orREAD,
                      [this](L& l) {
                          Expect(l, orREAD);
                          Expect(l, orONLY);
                      }},
                     {orCHECK, [this](L& l) {
                          Expect(l, orCHECK);
                          Expect(l, orOPTION);
                          Option(l, orCONSTRAINT, [this](L& l) {
                              Expect(l, orCONSTRAINT);
                              RCondition(l);
                          });
                      }}});
}

std::unique_ptr<ToraSQLSubQueryRestrictionClause> ORACLEParser::BRestrictionClause() {
    auto clause = Make<ToraSQLSubQueryRestrictionClause>(GetContext());
    TakeToken(orWITH);
    // READ ONLY returns with RestrictionKind left at its initial value; only CHECK OPTION sets the
    // field.
    if (TakeAlternative(2) == 0) {
        TakeToken(orREAD);
        TakeToken(orONLY);
        return clause;
    }
    TakeToken(orCHECK);
    TakeToken(orOPTION);
    clause->RestrictionKind = ToraSQLSubQueryRestrictionClause::rkCheckOption;
    if (TakeOption()) {
        TakeToken(orCONSTRAINT);
        clause->ConstraintName.Set(BCondition());
    }
    return clause;
}

// START WITH Condition ConnectBy | ConnectBy [ START WITH Condition ]
void ORACLEParser::RHierarchicalClause(L& l) {
    // Both orders of the two parts are read. CONNECT BY is required in each, START WITH can be
    // missing only when CONNECT comes first.
    Alternatives(l, {{orSTART,
                      [this](L& l) {
                          Expect(l, orSTART);
                          Expect(l, orWITH);
                          RCondition(l);
                          RConnectBy(l);
                      }},
                     {orCONNECT, [this](L& l) {
                          RConnectBy(l);
                          Option(l, orSTART, [this](L& l) {
                              Expect(l, orSTART);
                              Expect(l, orWITH);
                              RCondition(l);
                          });
                      }}});
}

// CONNECT BY [ NOCYCLE ] Condition: NOCYCLE from version 10.
void ORACLEParser::RConnectBy(L& l) {
    Expect(l, orCONNECT);
    Expect(l, orBY);
    // NOCYCLE came with version 10; for older ones the option is offered with the empty set and is
    // recorded as not taken.
    Option(l, VersionNumber > 9 ? TvtFirst(orNOCYCLE) : TvtFirst(Sets().None),
           [this](L& l) { Expect(l, orNOCYCLE); });
    RCondition(l);
}

std::unique_ptr<ToraSQLHierarchicalQueryClause> ORACLEParser::BHierarchicalClause() {
    auto clause = Make<ToraSQLHierarchicalQueryClause>(GetContext());
    // Shared by both orders of the clause. The node has a field for each part but none for the
    // order, so the tree is the same whichever came first.
    auto startWith = [&] {
        TakeToken(orSTART);
        TakeToken(orWITH);
        clause->StartWith.Set(BCondition());
    };
    if (TakeAlternative(2) == 0) {
        startWith();
        BConnectByInto(*clause);
    } else {
        BConnectByInto(*clause);
        if (TakeOption()) startWith();
    }
    return clause;
}

void ORACLEParser::BConnectByInto(ToraSQLHierarchicalQueryClause& clause) {
    TakeToken(orCONNECT);
    TakeToken(orBY);
    // Asked for older versions too, where RConnectBy recorded a no.
    if (TakeOption()) {
        TakeToken(orNOCYCLE);
        clause.NoCycle = true;
    }
    clause.ConnectBy.Set(BCondition());
}

// ---- the MODEL clause

// MODEL CellReferenceOptions [ RETURN ( ALL | UPDATED ) ROWS ] { ReferenceModel } MainModel,
// MainModel = [ MAIN Identifier ] ModelColumnClauses CellReferenceOptions ModelRulesClause.
// Options that read no word are the same as options left out: they are read
// always, so that the clause keeps one reading.
void ORACLEParser::RModelClause(L& l) {
    Expect(l, orMODEL);
    // Reads up to two options and may read none. It is called without an Option around it, because
    // an Option around a rule that can be empty would give two readings of the same empty text.
    RCellReferenceOptions(l);
    Option(l, orRETURN, [this](L& l) {
        Expect(l, orRETURN);
        ExpectOneOf(l, kReturnRows);
        Expect(l, orROWS);
    });
    Loop(l, orREFERENCE, [this](L& l) { RReferenceModel(l); });
    // MAIN only gives the main model a name. The model itself, with its columns and rules, must
    // follow with or without the word.
    Option(l, orMAIN, [this](L& l) {
        Expect(l, orMAIN);
        RecognizeIdentifier(l);
    });
    RModelColumnClauses(l);
    RCellReferenceOptions(l);
    RModelRulesClause(l);
}

std::unique_ptr<ToraSQLModelClause> ORACLEParser::BModelClause() {
    TvtBaseSQLContext* c = GetContext();
    auto model = Make<ToraSQLModelClause>(c);
    TakeToken(orMODEL);
    // The options node is made even if no word was written; its modes then keep their initial
    // values.
    model->CellOptions.Set(BCellReferenceOptions());
    if (TakeOption()) {
        TakeToken(orRETURN);
        auto rows = Make<ToraSQLModelReturnRowsClause>(c);
        // Only UPDATED changes the kind. Since the node exists only when RETURN was written, a
        // written RETURN ALL ROWS remains different from no clause at all.
        if (TakeOneOf(kReturnRows).Kind == orUPDATED) rows->ReturnKind = ToraSQLModelReturnRowsClause::rrUpdated;
        TakeToken(orROWS);
        model->ReturnRows.Set(std::move(rows));
    }
    while (LoopAgain()) {
        // RReferenceModel has no B method of its own; its tokens are taken here, one round for
        // each reference model.
        auto reference = Make<ToraSQLModelReference>(c);
        TakeToken(orREFERENCE);
        reference->ModelName.Set(BuildIdentifier());
        TakeToken(orON);
        TakeToken(orLParen);
        reference->ReferenceQuery.Set(BSubquery());
        TakeToken(orRParen);
        reference->ColumnClauses.Set(BModelColumnClauses());
        reference->CellOptions.Set(BCellReferenceOptions());
        model->Add(std::move(reference));
    }
    // Made outside the option, for the columns, options and rules belong to it also when MAIN and
    // its name are absent.
    auto main = Make<ToraSQLModelMain>(c);
    if (TakeOption()) {
        TakeToken(orMAIN);
        main->ModelName.Set(BuildIdentifier());
    }
    main->ColumnClauses.Set(BModelColumnClauses());
    main->CellOptions.Set(BCellReferenceOptions());
    main->Rules.Set(BModelRulesClause());
    model->MainModel.Set(std::move(main));
    return model;
}

// [ ( IGNORE | KEEP ) NAV ] [ UNIQUE ( DIMENSION | SINGLE REFERENCE ) ]
void ORACLEParser::RCellReferenceOptions(L& l) {
    // The two options are independent, but their order is fixed: NAV first, then UNIQUE.
    Option(l, Sets().NavOption, [this](L& l) {
        ExpectOneOf(l, kNavOptions);
        Expect(l, orNAV);
    });
    Option(l, orUNIQUE, [this](L& l) {
        Expect(l, orUNIQUE);
        Alternatives(l, {TW_TOKEN_ALT(orDIMENSION), {orSINGLE, [this](L& l) {
                                                         Expect(l, orSINGLE);
                                                         Expect(l, orREFERENCE);
                                                     }}});
    });
}

std::unique_ptr<ToraSQLModelCellReferenceOptions> ORACLEParser::BCellReferenceOptions() {
    using O = ToraSQLModelCellReferenceOptions;
    auto options = Make<O>(GetContext());
    if (TakeOption()) {
        // With neither word the mode stays at its initial value, so KEEP NAV can be told from
        // nothing written.
        options->NavMode = TakeOneOf(kNavOptions).Kind == orIGNORE ? O::nmIgnoreNav : O::nmKeepNav;
        TakeToken(orNAV);
    }
    if (TakeOption()) {
        TakeToken(orUNIQUE);
        if (TakeAlternative(2) == 0) {
            TakeToken(orDIMENSION);
            options->UniqueMode = O::umDimension;
        } else {
            TakeToken(orSINGLE);
            TakeToken(orREFERENCE);
            options->UniqueMode = O::umSingleReference;
        }
    }
    return options;
}

// REFERENCE Identifier ON '(' Subquery ')' ModelColumnClauses CellReferenceOptions
void ORACLEParser::RReferenceModel(L& l) {
    Expect(l, orREFERENCE);
    RecognizeIdentifier(l);
    Expect(l, orON);
    // The brackets are taken here and the subquery inside them is read by the common rule, so it
    // may have its own WITH.
    Expect(l, orLParen);
    RSubquery(l);
    Expect(l, orRParen);
    RModelColumnClauses(l);
    RCellReferenceOptions(l);
}

// [ PARTITION BY Expression { ',' Expression } [ Identifier ] ]
// DIMENSION BY '(' ModelColumnList ')' MEASURES '(' ModelColumnList ')'
void ORACLEParser::RModelColumnClauses(L& l) {
    Option(l, orPARTITION, [this](L& l) {
        Expect(l, orPARTITION);
        Expect(l, orBY);
        RCommaList(l, &ORACLEParser::RExpression);
        // A name after the last expression is the alias of the whole partition, not of one
        // expression: in PARTITION BY a, b p it is p.
        Option(l, Sets().Identifier, [this](L& l) { RecognizeIdentifier(l); });
    });
    Expect(l, orDIMENSION);
    Expect(l, orBY);
    // DIMENSION BY and MEASURES are both required and come in this order; each takes a bracketed
    // list with at least one column.
    RModelColumnList(l);
    Expect(l, orMEASURES);
    RModelColumnList(l);
}

std::unique_ptr<ToraSQLModelColumnClauses> ORACLEParser::BModelColumnClauses() {
    TvtBaseSQLContext* c = GetContext();
    auto clauses = Make<ToraSQLModelColumnClauses>(c);
    if (TakeOption()) {
        TakeToken(orPARTITION);
        TakeToken(orBY);
        auto partition = Make<ToraSQLQueryPartitionClause>(c);
        BCommaList([&] { partition->Add(BExpression()); });
        // The list is stored before the question about the alias, which RModelColumnClauses asks
        // last; PartitionAlias stays unset if none was written.
        clauses->PartitionBy.Set(std::move(partition));
        if (TakeOption()) clauses->PartitionAlias.Set(BuildIdentifier());
    }
    TakeToken(orDIMENSION);
    TakeToken(orBY);
    clauses->Dimensions.Set(BModelColumnList());
    TakeToken(orMEASURES);
    clauses->Measures.Set(BModelColumnList());
    return clauses;
}

// '(' ModelColumn { ',' ModelColumn } ')'
void ORACLEParser::RModelColumnList(L& l) {
    Expect(l, orLParen);
    RCommaList(l, &ORACLEParser::RModelColumn);
    Expect(l, orRParen);
}

// Expression [ [ AS ] Alias ]
void ORACLEParser::RModelColumn(L& l) {
    RExpression(l);
    // Uses the same alias rule as a select item, so a string is allowed as the name.
    Option(l, Sets().ItemAliasStart, [this](L& l) { RItemAlias(l); });
}

std::unique_ptr<ToraSQLModelColumnsList> ORACLEParser::BModelColumnList() {
    TvtBaseSQLContext* c = GetContext();
    auto list = Make<ToraSQLModelColumnsList>(c);
    TakeToken(orLParen);
    BCommaList([&] {
        auto column = Make<ToraSQLModelColumn>(c);
        column->ColumnExpression.Set(BExpression());
        // BItemAlias returns the general alias class although the node it makes is a
        // TSQLAliasExpressionAlias, the class this field wants.
        if (TakeOption()) column->ColumnAlias.Set(Downcast<TSQLAliasExpressionAlias>(BItemAlias()));
        list->Add(std::move(column));
    });
    TakeToken(orRParen);
    return list;
}

// RULES [ RuleKind ] [ ( AUTOMATIC | SEQUENTIAL ) ORDER ]
// [ ITERATE '(' integer ')' [ UNTIL '(' Condition ')' ] ] '(' ModelRule { ',' ModelRule } ')'
void ORACLEParser::RModelRulesClause(L& l) {
    Expect(l, orRULES);
    // Sets the kind for the clause as a whole. RModelRule reads the same words again before a
    // single rule.
    RRuleKind(l);
    Option(l, Sets().RuleOrder, [this](L& l) {
        ExpectOneOf(l, kRuleOrders);
        Expect(l, orORDER);
    });
    Option(l, orITERATE, [this](L& l) {
        Expect(l, orITERATE);
        Expect(l, orLParen);
        Expect(l, orInteger);
        Expect(l, orRParen);
        // Lies inside the ITERATE option, so UNTIL without ITERATE is not read.
        Option(l, orUNTIL, [this](L& l) {
            Expect(l, orUNTIL);
            Expect(l, orLParen);
            RCondition(l);
            Expect(l, orRParen);
        });
    });
    Expect(l, orLParen);
    RCommaList(l, &ORACLEParser::RModelRule);
    Expect(l, orRParen);
}

std::unique_ptr<ToraSQLModelRulesClause> ORACLEParser::BModelRulesClause() {
    TvtBaseSQLContext* c = GetContext();
    auto rules = Make<ToraSQLModelRulesClause>(c);
    TakeToken(orRULES);
    rules->RulesKind = BRuleKind();
    if (TakeOption()) {
        // OrderKind keeps its initial value when neither word was written.
        rules->OrderKind = TakeOneOf(kRuleOrders).Kind == orAUTOMATIC ? ToraSQLModelRulesClause::okAutomatic
                                                                        : ToraSQLModelRulesClause::okSequential;
        TakeToken(orORDER);
    }
    if (TakeOption()) {
        TakeToken(orITERATE);
        TakeToken(orLParen);
        // The count is kept as a number token with its text and is not converted, so no limit on
        // its size applies here.
        rules->IterateCount.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(orInteger).Text));
        TakeToken(orRParen);
        if (TakeOption()) {
            TakeToken(orUNTIL);
            TakeToken(orLParen);
            rules->UntilCondition.Set(BCondition());
            TakeToken(orRParen);
        }
    }
    TakeToken(orLParen);
    BCommaList([&] { rules->Add(BModelRule()); });
    TakeToken(orRParen);
    return rules;
}

// [ UPDATE | UPSERT [ ALL ] ]
void ORACLEParser::RRuleKind(L& l) {
    Option(l, Sets().RuleKind, [this](L& l) {
        Alternatives(l, {TW_TOKEN_ALT(orUPDATE), {orUPSERT, [this](L& l) {
                                                      Expect(l, orUPSERT);
                                                      // ALL belongs to UPSERT only; after UPDATE there is
                                                      // no such choice to record.
                                                      Option(l, orALL, [this](L& l) { Expect(l, orALL); });
                                                  }}});
    });
}

unsigned char ORACLEParser::BRuleKind() {
    // One byte holds both questions: nothing written is rkNone, UPSERT without ALL is rkUpsert and
    // with it rkUpsertAll. The order of the steps mirrors RRuleKind, and each early return stands
    // where that rule has nothing more to read.
    if (!TakeOption()) return rkNone;
    if (TakeAlternative(2) == 0) {
        TakeToken(orUPDATE);
        return rkUpdate;
    }
    TakeToken(orUPSERT);
    if (!TakeOption()) return rkUpsert;
    TakeToken(orALL);
    return rkUpsertAll;
}

// [ RuleKind ] CellReference [ ORDER BY ... ] '=' Expression, with
// CellReference = ColumnReference '[' CellDimension { ',' CellDimension } ']'.
void ORACLEParser::RModelRule(L& l) {
    RRuleKind(l);
    // This also allows a table prefix or a database link before the square bracket, as any column
    // reference does.
    RColumnReference(l);
    Expect(l, orLBracket);
    RCommaList(l, &ORACLEParser::RCellDimension);
    Expect(l, orRBracket);
    Option(l, orORDER, [this](L& l) { ROrderByClause(l); });
    // The equals sign assigns the value and is no comparison, so it is taken here and the right
    // side is read as a plain expression.
    Expect(l, orEq);
    RExpression(l);
}

// Condition | Expression: a condition such as p > 1, or one value.
void ORACLEParser::RCellDimension(L& l) {
    // ExpressionStart lies wholly within ConditionStart, so a dimension that begins like a value
    // is followed both ways. For p > 1 the expression stops at the sign and fails; for 2000 the
    // condition fails, as it needs a predicate tail.
    Alternatives(l, {{Sets().ConditionStart, [this](L& l) { RCondition(l); }},
                     {Sets().ExpressionStart, [this](L& l) { RExpression(l); }}});
}

std::unique_ptr<ToraSQLModelRuleItem> ORACLEParser::BModelRule() {
    auto rule = Make<ToraSQLModelRuleItem>(GetContext());
    rule->RuleKind = BRuleKind();
    rule->Target.Set(BCellReference());
    // Asked after the cell reference is complete, as the ORDER BY stands between the closing
    // square bracket and the equals sign.
    if (TakeOption()) rule->RuleOrderBy.Set(BOrderByClause());
    TakeToken(orEq);
    rule->AssignedValue.Set(BExpression());
    return rule;
}

std::unique_ptr<ToraSQLModelCellAssignment> ORACLEParser::BCellReference() {
    auto cell = Make<ToraSQLModelCellAssignment>(GetContext());
    cell->CellColumn.Set(BColumnReference());
    TakeToken(orLBracket);
    // The alternative of each dimension decides which builder runs, 0 for a condition and 1 for a
    // value, as RCellDimension lists them.
    BCommaList([&] { cell->Add(TakeAlternative(2) == 0 ? BCondition() : BExpression()); });
    TakeToken(orRBracket);
    return cell;
}

// ---- FROM sources and joins

// FromSource { JoinClause }
void ORACLEParser::RFromList(L& l) {
    RFromSource(l);
    // Up to version 8 only a comma leads to another source; later the join words do as well.
    // RJoinClause checks the version again for its own branches.
    Loop(l, VersionNumber > 8 ? Sets().JoinStart : Sets().CommaJoin, [this](L& l) { RJoinClause(l); });
}

void ORACLEParser::BFromListInto(TSQLFromGroup& group) {
    // Sources and joins go into one flat group. A joined source carries its join kind and
    // condition itself.
    group.Add(BFromSource());
    while (LoopAgain()) group.Add(BJoinClause());
}

// '(' FromList ')' | '(' Subquery [ restriction ] ')' [ TableAlias ]
// | ObjectName '(' ArgumentList ')' [ TableAlias ] | ONLY '(' ObjectName ')' ObjectParts [ TableAlias ]
// | ObjectName ObjectParts [ TableAlias ] | TABLE '(' Expression ')' [ TableAlias ]
void ORACLEParser::RFromSource(L& l) {
    const KindSets& s = Sets();
    // Two alternatives begin with a bracket and two with a name, and these are followed side by
    // side. In ((SELECT a FROM t) x) the list reading succeeds, because the alias x stands between
    // the inner and the outer closing bracket.
    Alternatives(l, {{orLParen,
                      [this](L& l) {
                          Expect(l, orLParen);
                          RFromList(l);
                          Expect(l, orRParen);
                      }},
                     {orLParen,
                      [this](L& l) {
                          // Looks behind the opening brackets for SELECT or WITH, so a bracketed
                          // list of tables such as ((a JOIN b ON ...)) is not tried as a query at
                          // all.
                          LookaheadPastRun(l, orLParen, Sets().QueryAfterBrackets);
                          Expect(l, orLParen);
                          RSubquery(l);
                          // Comes before the closing bracket: in FROM the restriction belongs to
                          // the query inside.
                          Option(l, orWITH, [this](L& l) { RRestrictionClause(l); });
                          Expect(l, orRParen);
                          RTableAlias(l);
                      }},
                     {s.Identifier,
                      [this](L& l) {
                          RObjectName(l);
                          // The bracket tells a table function from a table; both readings share
                          // the name up to here.
                          Expect(l, orLParen);
                          RArgumentList(l);
                          Expect(l, orRParen);
                          RTableAlias(l);
                      }},
                     {orONLY,
                      [this](L& l) {
                          Expect(l, orONLY);
                          Expect(l, orLParen);
                          RObjectName(l);
                          Expect(l, orRParen);
                          // The partition and the sample stand after the bracket of ONLY and not
                          // inside it.
                          RObjectParts(l);
                          RTableAlias(l);
                      }},
                     {s.Identifier,
                      [this](L& l) {
                          RObjectName(l);
                          RObjectParts(l);
                          RTableAlias(l);
                      }},
                     {orTABLE, [this](L& l) {
                          Expect(l, orTABLE);
                          Expect(l, orLParen);
                          RExpression(l);
                          Expect(l, orRParen);
                          RTableAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> ORACLEParser::BFromSource() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLFromSource> source;
    switch (TakeAlternative(6)) {
        case 0: {
            TakeToken(orLParen);
            auto group = Make<TSQLFromGroup>(c);
            BFromListInto(*group);
            TakeToken(orRParen);
            // Returns before the alias is asked for, since a bracketed list takes no alias and
            // RFromSource recorded no answer for one.
            return group;
        }
        case 1: {
            TakeToken(orLParen);
            auto query = Make<TSQLFromQuery>(c);
            query->Statement.Set(BSubquery());
            if (TakeOption()) {
                // Built without regard to the extender, so that the closing bracket is the next
                // token when it is expected.
                auto restriction = BRestrictionClause();
                if (auto* ext = ExtenderOf<ToraSQLFromQueryExtender>(*query))
                    ext->RestrictionPart.Set(std::move(restriction));
            }
            TakeToken(orRParen);
            source = std::move(query);
            break;
        }
        case 2: {
            auto function = Make<TSQLFromFunction>(c);
            function->SetName(BObjectName());
            TakeToken(orLParen);
            // A function without arguments gets an empty list, as BArgumentList makes one in that
            // case.
            function->Arguments.Set(BArgumentList());
            TakeToken(orRParen);
            source = std::move(function);
            break;
        }
        case 3: {
            TakeToken(orONLY);
            TakeToken(orLParen);
            auto only = Make<ToraSQLFromObjectOnly>(c);
            only->SetName(BObjectName());
            TakeToken(orRParen);
            BObjectPartsInto(*only);
            source = std::move(only);
            break;
        }
        case 4: {
            auto object = Make<TSQLFromObject>(c);
            object->SetName(BObjectName());
            BObjectPartsInto(*object);
            source = std::move(object);
            break;
        }
        default: {
            TakeToken(orTABLE);
            TakeToken(orLParen);
            auto collection = Make<ToraSQLFromCollection>(c);
            collection->CollectionExpression.Set(BExpression());
            TakeToken(orRParen);
            source = std::move(collection);
            break;
        }
    }
    // The five forms that can have an alias meet here, where it is the last thing to take.
    BTableAliasInto(*source);
    return source;
}

// [ ( PARTITION | SUBPARTITION ) '(' Identifier ')' ] [ SampleClause ]
void ORACLEParser::RObjectParts(L& l) {
    // The partition must come before the sample; either can be missing.
    Option(l, Sets().PartitionWord, [this](L& l) {
        ExpectOneOf(l, kPartitionWords);
        Expect(l, orLParen);
        RecognizeIdentifier(l);
        Expect(l, orRParen);
    });
    Option(l, orSAMPLE, [this](L& l) { RSampleClause(l); });
}

// SAMPLE [ BLOCK ] '(' number ')' [ SEED '(' number ')' ]: SEED from version 10.
void ORACLEParser::RSampleClause(L& l) {
    Expect(l, orSAMPLE);
    Option(l, orBLOCK, [this](L& l) { Expect(l, orBLOCK); });
    Expect(l, orLParen);
    // Whole and decimal numbers are taken alike, so SAMPLE (0.5) is read.
    ExpectOneOf(l, kNumbers);
    Expect(l, orRParen);
    // For older versions SEED is not read as a part of the sample. Being an Identifier, it can
    // still be taken as the table's alias that follows.
    Option(l, VersionNumber > 9 ? TvtFirst(orSEED) : TvtFirst(Sets().None), [this](L& l) {
        Expect(l, orSEED);
        Expect(l, orLParen);
        ExpectOneOf(l, kNumbers);
        Expect(l, orRParen);
    });
}

void ORACLEParser::BObjectPartsInto(TSQLFromSource& source) {
    TvtBaseSQLContext* c = GetContext();
    // Null for a source without the Oracle extender; both parts are then taken from the tokens and
    // dropped.
    auto* ext = ExtenderOf<ToraSQLFromObjectExtender>(source);
    if (TakeOption()) {
        auto partition = Make<ToraSQLPartitionClause>(c);
        // A plain PARTITION leaves the kind at its initial value.
        if (TakeOneOf(kPartitionWords).Kind == orSUBPARTITION)
            partition->PartitionKind = ToraSQLPartitionClause::pkSubPartition;
        TakeToken(orLParen);
        partition->PartitionName.Set(BuildIdentifier());
        TakeToken(orRParen);
        if (ext) ext->PartitionPart.Set(std::move(partition));
    }
    if (!TakeOption()) return;
    auto sample = Make<ToraSQLSampleClause>(c);
    TakeToken(orSAMPLE);
    if (TakeOption()) {
        TakeToken(orBLOCK);
        sample->Block = true;
    }
    TakeToken(orLParen);
    // Percent and seed are kept as the text that was written, which avoids rounding or a change of
    // form.
    sample->Percent = TakeOneOf(kNumbers).Text;
    TakeToken(orRParen);
    if (TakeOption()) {
        TakeToken(orSEED);
        TakeToken(orLParen);
        sample->Seed = TakeOneOf(kNumbers).Text;
        TakeToken(orRParen);
    }
    if (ext) ext->SamplePart.Set(std::move(sample));
}

// [ [ AS ] Identifier ]
void ORACLEParser::RTableAlias(L& l) {
    // Join words such as LEFT, FULL and JOIN are no Identifiers and cannot open this option, so in
    // a LEFT JOIN b the word LEFT is not taken as the alias of a.
    Option(l, Sets().TableAliasStart, [this](L& l) {
        Option(l, orAS, [this](L& l) { Expect(l, orAS); });
        RecognizeIdentifier(l);
    });
}

void ORACLEParser::BTableAliasInto(TSQLFromSource& source) {
    // The outer option is the alias as a whole, the second one below is the word AS; RTableAlias
    // records them in this order.
    if (!TakeOption()) return;
    auto alias = Make<TSQLAliasObjectAlias>(GetContext());
    if (TakeOption()) {
        TakeToken(orAS);
        alias->AsWritten = 1;
    }
    alias->Name.Set(BuildIdentifier());
    source.Alias.Set(std::move(alias));
}

// ',' FromSource | CROSS JOIN FromSource | JoinKind JOIN FromSource [ JoinClause { JoinClause } ] ON Condition:
// the joins before an ON are the joined source's own. The JOIN forms from version 9.
void ORACLEParser::RJoinClause(L& l) {
    const bool joins = VersionNumber > 8;
    // The numbering stays at three for each version: up to version 8 the two JOIN forms have an
    // empty first set and only the comma can be entered.
    Alternatives(l, {{orComma,
                      [this](L& l) {
                          Expect(l, orComma);
                          RFromSource(l);
                      }},
                     {joins ? TvtFirst(orCROSS) : TvtFirst(Sets().None),
                      [this](L& l) {
                          Expect(l, orCROSS);
                          Expect(l, orJOIN);
                          RFromSource(l);
                      }},
                     {joins ? TvtFirst(Sets().JoinKindStart) : TvtFirst(Sets().None), [this](L& l) {
                          RJoinKind(l);
                          Expect(l, orJOIN);
                          RFromSource(l);
                          // Joins nested in this one, before its ON.
                          Option(l, Sets().JoinStart, [this](L& l) {
                              // The rule calls itself without an opening bracket in between, so
                              // the step is wrapped in Nest, like those in RNot, RUnary, RCase and
                              // RPrior.
                              Nest(l, [this](L& l) {
                                  RJoinClause(l);
                                  Loop(l, Sets().JoinStart, [this](L& l) { RJoinClause(l); });
                              });
                          });
                          // One ON closes one join. In a JOIN b JOIN c ON x ON y the inner join
                          // takes x and the outer one y; in a JOIN b ON x JOIN c ON y nothing is
                          // nested, since ON follows b at once.
                          Expect(l, orON);
                          RCondition(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> ORACLEParser::BJoinClause() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        // A source after a comma gets no JoinKind here, which tells it from a written CROSS JOIN.
        case 0: TakeToken(orComma); return BFromSource();
        case 1: {
            TakeToken(orCROSS);
            TakeToken(orJOIN);
            auto source = BFromSource();
            source->JoinKind.Set(Make<TSQLJoinKindCross>(c));
            return source;
        }
        default: {
            // Read first but stored last: whether it belongs to the single source or to a group
            // made around it is known only after the nested joins.
            auto kind = BJoinKind();
            TakeToken(orJOIN);
            std::unique_ptr<TSQLFromSource> source = BFromSource();
            if (TakeOption()) {
                // For a JOIN b JOIN c ON x ON y the group holds b and c, with x on c, and then
                // itself takes the place of b: kind and condition y are set on the group.
                auto group = Make<TSQLFromGroup>(c);
                group->Add(std::move(source));
                group->Add(BJoinClause());
                while (LoopAgain()) group->Add(BJoinClause());
                source = std::move(group);
            }
            source->JoinKind.Set(std::move(kind));
            TakeToken(orON);
            source->JoinCondition.Set(BCondition());
            return source;
        }
    }
}

// INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] | nothing (an inner join)
void ORACLEParser::RJoinKind(L& l) {
    // The first set of the third alternative is the word JOIN, but its rule reads nothing, because
    // RJoinClause takes that word after each kind.
    Alternatives(l, {TW_TOKEN_ALT(orINNER),
                     {Sets().OuterSide,
                      [this](L& l) {
                          ExpectOneOf(l, kOuterSides);
                          Option(l, orOUTER, [this](L& l) { Expect(l, orOUTER); });
                      }},
                     {orJOIN, [](L&) {}}});
}

std::unique_ptr<TSQLJoinKind> ORACLEParser::BJoinKind() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(orINNER); return Make<TSQLJoinKindInner>(c);
        // Gives the same node as a written INNER, so the word itself is not kept.
        case 2: return Make<TSQLJoinKindInner>(c);
        default: break;
    }
    std::unique_ptr<TSQLJoinKindOuter> outer;
    // The default is FULL, the only side left in kOuterSides.
    switch (TakeOneOf(kOuterSides).Kind) {
        case orLEFT: outer = Make<TSQLJoinKindLeft>(c); break;
        case orRIGHT: outer = Make<TSQLJoinKindRight>(c); break;
        default: outer = Make<TSQLJoinKindFull>(c); break;
    }
    if (TakeOption()) {
        TakeToken(orOUTER);
        // OUTER changes nothing in the meaning; the flag only keeps how the join was written.
        outer->OuterWritten = true;
    }
    return outer;
}

// ---- conditions

void ORACLEParser::RCondition(L& l) {
    // OR binds loosest, then AND, then NOT, which comes from the order of calls: a OR b AND c
    // reads a as the first operand and b AND c as the second.
    Memo(l, MemoCondition, [this](L& l) {
        RAnd(l);
        Loop(l, orOR, [this](L& l) {
            Expect(l, orOR);
            RAnd(l);
        });
    });
}

void ORACLEParser::RAnd(L& l) {
    // Expressions do not take AND themselves, so this loop sees only an AND between conditions;
    // the one of a BETWEEN has been taken by RPredicateTail.
    RNot(l);
    Loop(l, orAND, [this](L& l) {
        Expect(l, orAND);
        RNot(l);
    });
}


template <class TChain>
Node ORACLEParser::BLogicalChain(int keyword, Node (ORACLEParser::*operand)()) {
    // The operands are gathered first and handed over together, so a OR b OR c becomes one chain
    // of three and not a nest of pairs. The call is made for a single operand too.
    std::vector<Node> operands;
    operands.push_back((this->*operand)());
    while (LoopAgain()) {
        TakeToken(keyword);
        operands.push_back((this->*operand)());
    }
    return MakeLogicalChain<TChain>(GetContext(), std::move(operands));
}

Node ORACLEParser::BCondition() { return BLogicalChain<TSQLExpressionOr>(orOR, &ORACLEParser::BAnd); }
Node ORACLEParser::BAnd() { return BLogicalChain<TSQLExpressionAnd>(orAND, &ORACLEParser::BNot); }

// NOT NotCondition | Predicate: a NOT before LIKE, BETWEEN or IN is the predicate's.
void ORACLEParser::RNot(L& l) {
    Alternatives(l, {{orNOT,
                      [this](L& l) {
                          static const TvtKinds kNegatedTails{orLIKE, orBETWEEN, orIN};
                          // Without this look at the second token, NOT LIKE 'a%' with the left
                          // side missing could start as a negated condition as well as a negated
                          // predicate.
                          Lookahead2NotInSet(l, kNegatedTails);
                          Nest(l, [this](L& l) {
                              Expect(l, orNOT);
                              // Calls itself, so NOT NOT a = 1 is read; AND and OR stay outside,
                              // and NOT a = 1 AND b = 2 negates only the first comparison.
                              RNot(l);
                          });
                      }},
                     {FullExpressions ? Sets().PredicateStart : Sets().LoosePredicateStart,
                      [this](L& l) { RPredicate(l); }}});
}

Node ORACLEParser::BNot() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(orNOT);
    // The operand is built after the token is taken, and each further NOT adds one more node
    // around it.
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), BNot());
}

// '(' Condition ')' | [ Expression ] PredicateTail | EXISTS '(' Subquery ')':
// the left operand may be left out only while FullExpressions is off (a
// criteria cell of the designer's grid).
void ORACLEParser::RPredicate(L& l) {
    // A bracket can open a condition or the left side of a comparison, and both are followed: in
    // (a = 1) the first reading holds, in (a + 1) > 2 only the second can finish.
    Alternatives(l, {{orLParen,
                      [this](L& l) {
                          Expect(l, orLParen);
                          RCondition(l);
                          Expect(l, orRParen);
                      }},
                     {FullExpressions ? Sets().ExpressionStart : Sets().LoosePredicateStart,
                      [this](L& l) {
                          // Still records a choice with FullExpressions on, where the empty branch
                          // cannot be entered. BPredicate may therefore ask in both modes.
                          Alternatives(l, {{FullExpressions ? Sets().None : Sets().TailStart, [](L&) {}},
                                           {Sets().ExpressionStart, [this](L& l) { RExpression(l); }}});
                          RPredicateTail(l);
                      }},
                     {orEXISTS, [this](L& l) {
                          Expect(l, orEXISTS);
                          Expect(l, orLParen);
                          RSubquery(l);
                          Expect(l, orRParen);
                      }}});
}

Node ORACLEParser::BPredicate() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            TakeToken(orLParen);
            Node inner = BCondition();
            TakeToken(orRParen);
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: {
            // A null operand stands for the missing left side and is passed on as it is to the
            // predicate's node.
            Node operand = TakeAlternative(2) == 0 ? nullptr : BExpression();
            return BPredicateTail(std::move(operand));
        }
        default: {
            TakeToken(orEXISTS);
            TakeToken(orLParen);
            auto exists = Make<TSQLExpressionExists>(c);
            exists->SubQuery.Set(BSubquery());
            TakeToken(orRParen);
            return exists;
        }
    }
}

// '=' ( TRUE | FALSE ) (FullExpressions off) | comparison ( Expression | ( ALL | SOME | ANY ) List )
// | IS [ NOT ] ( NULL | NAN | EMPTY | OF [ TYPE ] '(' TypeListItem { ',' TypeListItem } ')' )
// | [ NOT ] LIKE Expression [ ESCAPE Expression ] | [ NOT ] BETWEEN Expression AND Expression
// | [ NOT ] IN List. On the right of a comparison ALL is the quantifier, never a call.
void ORACLEParser::RPredicateTail(L& l) {
    const KindSets& s = Sets();
    static const TvtKindSet kEq{orEq};
    // Shared by IS, which has NOT after its word, and by LIKE, BETWEEN and IN, which have it
    // before.
    auto notOption = [this](L& l) { Option(l, orNOT, [this](L& l) { Expect(l, orNOT); }); };
    // The last three alternatives can all begin with NOT and are followed together until the word
    // behind it leaves one.
    Alternatives(l, {{FullExpressions ? s.None : kEq,
                      [this](L& l) {
                          static const TvtKinds kBooleans{orTRUE, orFALSE};
                          // TRUE and FALSE are Identifiers, so the general comparison below would
                          // read them as column names. This branch makes constants of them, and
                          // only while FullExpressions is off.
                          Expect(l, orEq);
                          ExpectOneOf(l, kBooleans);
                      }},
                     {s.Comparison,
                      [this](L& l) {
                          ExpectOneOf(l, kComparisonOps);
                          Alternatives(l, {{Sets().ComparedStart, [this](L& l) { RExpression(l); }},
                                           {Sets().ComparisonQuantifier, [this](L& l) {
                                                ExpectOneOf(l, kComparisonQuantifiers);
                                                RQuantifiedOrList(l);
                                            }}});
                      }},
                     {orIS,
                      [this, notOption](L& l) {
                          Expect(l, orIS);
                          notOption(l);
                          // The choice follows the optional NOT, so IS NOT NULL and IS NOT OF TYPE
                          // (t) go through the same step as their positive forms.
                          Alternatives(l, {TW_TOKEN_ALT(orNULL), TW_TOKEN_ALT(orNAN), TW_TOKEN_ALT(orEMPTY),
                                           {orOF, [this](L& l) {
                                                Expect(l, orOF);
                                                Option(l, orTYPE, [this](L& l) { Expect(l, orTYPE); });
                                                Expect(l, orLParen);
                                                RCommaList(l, &ORACLEParser::RTypeListItem);
                                                Expect(l, orRParen);
                                            }}});
                      }},
                     {{orLIKE, orNOT},
                      [this, notOption](L& l) {
                          notOption(l);
                          Expect(l, orLIKE);
                          RExpression(l);
                          Option(l, orESCAPE, [this](L& l) {
                              Expect(l, orESCAPE);
                              RExpression(l);
                          });
                      }},
                     {{orBETWEEN, orNOT},
                      [this, notOption](L& l) {
                          notOption(l);
                          Expect(l, orBETWEEN);
                          RExpression(l);
                          // The expression before it stops at AND, which is no arithmetic
                          // operator, so this AND is sure to be the one of BETWEEN.
                          Expect(l, orAND);
                          RExpression(l);
                      }},
                     {{orIN, orNOT}, [this, notOption](L& l) {
                          notOption(l);
                          Expect(l, orIN);
                          RQuantifiedOrList(l);
                      }}});
}

// '(' ( Subquery | Expression { ',' Expression } ) ')': a query only where
// the brackets open one.
void ORACLEParser::RQuantifiedOrList(L& l) {
    Expect(l, orLParen);
    Alternatives(l, {{Sets().SubqueryStart,
                      [this](L& l) {
                          // The first bracket has been taken above, so SELECT may be the very next
                          // token. For ((1), 2) the look behind the brackets finds a number, and
                          // only the list is tried.
                          LookaheadPastRun(l, orLParen, Sets().QueryAfterBrackets);
                          RSubquery(l);
                      }},
                     {Sets().ExpressionStart, [this](L& l) { RExpressionList(l); }}});
    Expect(l, orRParen);
}

// [ ONLY ] Datatype
void ORACLEParser::RTypeListItem(L& l) {
    Option(l, orONLY, [this](L& l) { Expect(l, orONLY); });
    RDatatype(l);
}

Node ORACLEParser::BTypeListItem() {
    auto item = Make<TastNodeWithList>(GetContext());
    if (TakeOption()) {
        TakeToken(orONLY);
        // The word becomes a keyword node before the type; without ONLY the item holds just the
        // type.
        item->AddKeyword("Only");
        item->AddSpace(2);
    }
    item->AddNode(BDatatype());
    return item;
}

Node ORACLEParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    // Must be called exactly where the NOT stands among the tokens, which differs from branch to
    // branch below.
    auto negated = [this] {
        if (!TakeOption()) return false;
        TakeToken(orNOT);
        return true;
    };
    switch (TakeAlternative(6)) {
        case 0: {
            TakeToken(orEq);
            auto k = Make<TSQLExpressionConstant>(c);
            // The two kinds are listed in the order of kBooleans in RPredicateTail, because the
            // place in the list is what was recorded.
            k->AddKeyword(TakeOneOf(TvtKinds{orTRUE, orFALSE}).Kind == orTRUE ? "True" : "False");
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), TSQLOperator::CreateWithText(c, "="),
                                                            std::move(k));
        }
        case 1: {
            auto op = TSQLOperator::CreateWithText(c, TakeOneOf(kComparisonOps).Text);
            if (TakeAlternative(2) == 0)
                return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), std::move(op), BExpression());
            // Takes the recorded place of the word itself instead of calling TakeOneOf, for the
            // number is needed below as well as the token.
            const int quantifier = TakeAlternative(kComparisonQuantifiers.Count());
            TakeToken(kComparisonQuantifiers[quantifier]);
            TakeToken(orLParen);
            std::unique_ptr<TSQLExpressionCompWithSet> comparison;
            if (TakeAlternative(2) == 0) {
                // The left side and the operator go into the node at once; the query on the right
                // is taken afterwards, in the order of the text.
                auto sub = TSQLExpressionOperator::CreateWith<TSQLExpressionCompWithSubQuery>(c, std::move(operand),
                                                                                               std::move(op));
                sub->SubQuery.Set(BSubquery());
                comparison = std::move(sub);
            } else {
                auto set = TSQLExpressionOperator::CreateWith<TSQLExpressionCompWithSetSetOfExpressions>(
                    c, std::move(operand), std::move(op));
                set->SetValues.Set(BExpressionList());
                comparison = std::move(set);
            }
            TakeToken(orRParen);
            // The place in kComparisonQuantifiers, which the node's numbering must match.
            comparison->Quantifier = static_cast<unsigned char>(quantifier);
            return comparison;
        }
        case 2: {
            TakeToken(orIS);
            // Asked between IS and the word after it; the answer is kept until the node exists,
            // since its class depends on that word.
            const bool isNot = negated();
            std::unique_ptr<TSQLExpressionIs> test;
            switch (TakeAlternative(4)) {
                case 0: TakeToken(orNULL); test = Make<TSQLExpressionIsNull>(c); break;
                case 1: TakeToken(orNAN); test = Make<TSQLExpressionIsNaN>(c); break;
                case 2: TakeToken(orEMPTY); test = Make<TSQLExpressionIsEmpty>(c); break;
                default: {
                    TakeToken(orOF);
                    auto ofType = Make<TSQLExpressionIsOfType>(c);
                    if (TakeOption()) {
                        TakeToken(orTYPE);
                        ofType->TypeWord = true;
                    }
                    TakeToken(orLParen);
                    auto types = Make<TastNodeWithList>(c);
                    BCommaList([&] { types->Add(BTypeListItem()); });
                    TakeToken(orRParen);
                    ofType->Types.Set(std::move(types));
                    test = std::move(ofType);
                    break;
                }
            }
            test->Negated = isNot;
            // The left side is stored last here, which is allowed because it was built before this
            // method began.
            test->Operand.Set(std::move(operand));
            return test;
        }
        case 3: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            like->Negated = negated();
            TakeToken(orLIKE);
            like->Pattern.Set(BExpression());
            if (TakeOption()) {
                TakeToken(orESCAPE);
                // Escape stays unset when no ESCAPE was written.
                like->Escape.Set(BExpression());
            }
            return like;
        }
        case 4: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            between->Negated = negated();
            TakeToken(orBETWEEN);
            between->Low.Set(BExpression());
            TakeToken(orAND);
            between->High.Set(BExpression());
            return between;
        }
        default: {
            // NOT comes before IN, but the kind of list is known only after the bracket, so the
            // flag waits in a variable.
            const bool isNot = negated();
            TakeToken(orIN);
            TakeToken(orLParen);
            std::unique_ptr<TSQLExpressionIn> in;
            if (TakeAlternative(2) == 0) {
                auto sub = Make<TSQLExpressionInSubQuery>(c);
                sub->SubQuery.Set(BSubquery());
                in = std::move(sub);
            } else {
                auto set = Make<TSQLExpressionInSet>(c);
                set->Values.Set(BExpressionList());
                in = std::move(set);
            }
            TakeToken(orRParen);
            in->Operand.Set(std::move(operand));
            in->Negated = isNot;
            return in;
        }
    }
}

// ---- value expressions

// MultiplicativeExpression { ( '+' | '-' | '||' ) MultiplicativeExpression }
void ORACLEParser::RExpression(L& l) {
    // The same token can start an expression in more than one reading, hence the Memo key. In (a +
    // 1) > 2 the a is reached as the start of a bracketed condition and again as that of a
    // bracketed value.
    Memo(l, MemoValue, [this](L& l) { RBinaryLevel(l, Sets().AdditiveOp, &ORACLEParser::RMultiplicative); });
}
// Multiplication is the operand of addition, so it binds tighter: a + b * c becomes a + (b * c).
void ORACLEParser::RMultiplicative(L& l) { RBinaryLevel(l, Sets().MultiplicativeOp, &ORACLEParser::RUnary); }
Node ORACLEParser::BExpression() { return BBinaryLevel(Sets().AdditiveOp, &ORACLEParser::BMultiplicative); }
Node ORACLEParser::BMultiplicative() { return BBinaryLevel(Sets().MultiplicativeOp, &ORACLEParser::BUnary); }

// ( '-' | '+' ) UnaryExpression | PrimaryExpression
void ORACLEParser::RUnary(L& l) {
    // Signs are the operands of multiplication and bind tighter still: -a * b is read as (-a) * b.
    Alternatives(l, {{{orMinus, orPlus},
                      [this](L& l) {
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, kSigns);
                              RUnary(l);
                          });
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node ORACLEParser::BUnary() {
    if (TakeAlternative(2) == 1) return BPrimary();
    // The text is copied before the operand is built, which takes further tokens. For - + a the
    // outer node is the minus and its operand the plus.
    const std::string sign = TakeOneOf(kSigns).Text;
    Node operand = BUnary();
    return TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), std::move(operand), sign);
}

// '(' Expression ')' or a tuple | Literal | ColumnReference | FunctionCall [ OVER ... ]
// | '(' Subquery ')' | CASE ... | CAST ... | SUBSTRING ... | parameter | PRIOR ... | EXTRACT ...
void ORACLEParser::RPrimary(L& l) {
    const KindSets& s = Sets();
    // Calls may start with an Identifier, an at sign or one of the four reserved words.
    static const TvtKindSet kFunctionStart = TvtKindSet(Sets().RoutineStart).Add(Sets().KeywordFunction);
    // A name opens both the column and the call, and the bracket behind it decides. The word CAST
    // opens a column, a call and the branch of its own, but RRoutineName gives way when a bracket
    // follows.
    Alternatives(l, {{orLParen, [this](L& l) { RParenthesized(l); }},
                     {s.Literal, [this](L& l) { RLiteral(l); }},
                     {s.ColumnStart, [this](L& l) { RColumnReference(l); }},
                     {kFunctionStart, [this](L& l) { RFunctionCall(l); }},
                     {orLParen,
                      [this](L& l) {
                          // Only brackets that open a query are followed as one:
                          // deep brackets would multiply the readings.
                          LookaheadPastRun(l, orLParen, Sets().QueryAfterBrackets);
                          Expect(l, orLParen);
                          RSubquery(l);
                          Expect(l, orRParen);
                      }},
                     {orCASE, [this](L& l) { RCase(l); }},
                     {orCAST, [this](L& l) { RCastOrCall(l); }},
                     {orSUBSTRING, [this](L& l) { RSubstring(l); }},
                     {s.Parameter, [this](L& l) { ExpectOneOf(l, kParameters); }},
                     {orPRIOR, [this](L& l) { RPrior(l); }},
                     {orEXTRACT, [this](L& l) { RExtract(l); }}});
}

Node ORACLEParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    // The eleven numbers follow the list in RPrimary; a new form of primary must be put at the
    // same place of both.
    switch (TakeAlternative(11)) {
        case 0: return BParenthesized();
        case 1: return BLiteral();
        case 2: {
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(BColumnReference());
            return e;
        }
        case 3: return BFunctionCall();
        case 4: {
            TakeToken(orLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubquery());
            TakeToken(orRParen);
            return e;
        }
        case 5: return BCase();
        case 6: return BCastOrCall();
        case 7: return BSubstring();
        case 8: {
            const TvtToken& t = TakeOneOf(kParameters);
            auto p = Make<TSQLExpressionParameter>(c);
            // The first character is the mark and the rest the name: :dept is split into : and
            // dept. A lone ? has no rest, so Name stays unset.
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, t.Text.substr(0, 1)));
            if (t.Text.size() > 1) p->Name.Set(TastToken::CreateWithText(c, t.Text.substr(1)));
            return p;
        }
        case 9: return BPrior();
        default: return BExtract();
    }
}

// '(' Expression ( ')' | ',' Expression { ',' Expression } ')' ): an
// expression in brackets or a tuple, one reading until the comma.
void ORACLEParser::RParenthesized(L& l) {
    Expect(l, orLParen);
    RExpression(l);
    // The first expression is shared by both forms, so a long one is not read twice; the token
    // behind it decides between brackets and tuple.
    Alternatives(l, {TW_TOKEN_ALT(orRParen), {orComma, [this](L& l) {
                                                  Expect(l, orComma);
                                                  RExpressionList(l);
                                                  Expect(l, orRParen);
                                              }}});
}

Node ORACLEParser::BParenthesized() {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(orLParen);
    Node first = BExpression();
    if (TakeAlternative(2) == 0) {
        TakeToken(orRParen);
        return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(first));
    }
    TakeToken(orComma);
    std::unique_ptr<TSQLExpressionsList> list = BExpressionList();
    // The list built after the comma lacks the first expression, so it is put in front: for (a, b,
    // c) the list comes back as b, c and becomes a, b, c.
    list->Insert(0, std::move(first));
    TakeToken(orRParen);
    auto tuple = Make<TSQLExpressionExpressionsList>(c);
    tuple->Expressions.Set(std::move(list));
    return tuple;
}

// integer | real | NULL | string | hexNumber | dateTimeEscape | SYSDATE | UID | USER | ROWID | LEVEL
// | INTERVAL [ '+' | '-' ] string IntervalQualifier
void ORACLEParser::RLiteral(L& l) {
    // INTERVAL has an alternative of its own, since further words must follow it; the other
    // literals are one token each.
    static const TvtKindSet kTokens = TvtKindSet(Sets().Literal).Remove(orINTERVAL);
    Alternatives(l, {{kTokens, [this](L& l) { ExpectOneOf(l, kLiteralTokens); }}, {orINTERVAL, [this](L& l) {
                                                                                      Expect(l, orINTERVAL);
                                                                                      Option(l, {orPlus, orMinus},
                                                                                             [this](L& l) {
                                                                                                 ExpectOneOf(l, kSigns);
                                                                                             });
                                                                                      Expect(l, orString);
                                                                                      RIntervalQualifier(l);
                                                                                  }}});
}

Node ORACLEParser::BLiteral() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    if (TakeAlternative(2) == 1) {
        TakeToken(orINTERVAL);
        k->AddKeyword("Interval");
        k->AddSpace(2);
        // The sign stands outside the string, as in INTERVAL -'5' DAY, and follows the space
        // directly.
        if (TakeOption()) k->AddSymbol(TakeOneOf(kSigns).Text);
        k->Add(TastToken::CreateWithText<TastTokenString>(c, TakeToken(orString).Text));
        k->AddSpace(2);
        // The qualifier gets its own list of words, added as one node to the constant.
        auto qualifier = Make<TastNodeWithList>(c);
        BIntervalQualifierInto(*qualifier);
        k->Add(std::move(qualifier));
        return k;
    }
    const TvtToken& t = TakeOneOf(kLiteralTokens);
    // Numbers and strings keep their text; words get the fixed spelling. LEVEL needs its own case
    // as kWritten has no entry for it, and the default serves NULL, SYSDATE, UID and USER.
    switch (t.Kind) {
        case orInteger:
        case orReal:
        case orHexNumber: k->AddNumber(t.Text); break;
        case orString: k->Add(TastToken::CreateWithText<TastTokenString>(c, t.Text)); break;
        case orDateTimeEscape: k->AddString(t.Text); break;
        case orROWID: k->AddKeyword("RowId"); break;
        case orLEVEL: k->AddBuiltin("Level"); break;
        default: k->AddKeyword(Written(t.Kind)); break;
    }
    return k;
}

void ORACLEParser::RExpressionList(L& l) { RCommaList(l, &ORACLEParser::RExpression); }

std::unique_ptr<TSQLExpressionsList> ORACLEParser::BExpressionList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    BCommaList([&] { list->Add(BExpression()); });
    return list;
}

// ---- calls, analytic windows, CASE, CAST, SUBSTRING, EXTRACT, PRIOR

// ( ALL | DISTINCT | SET | UNIQUE | RoutineName ) '(' CallArguments [ OVER ... ]
void ORACLEParser::RFunctionCall(L& l) {
    // Either way a bracket must follow, which is what makes it a call and not a column.
    Alternatives(l, {{Sets().KeywordFunction, [this](L& l) { ExpectOneOf(l, kKeywordFunctions); }},
                     {Sets().RoutineStart, [this](L& l) { RRoutineName(l); }}});
    Expect(l, orLParen);
    RCallArguments(l);
    ROverOption(l);
}

Node ORACLEParser::BFunctionCall() {
    std::unique_ptr<TSQLQualifiedName> name;
    if (TakeAlternative(2) == 0) {
        name = Make<TSQLQualifiedName>(GetContext());
        // Added as a built-in word, unlike the identifiers in a name from BRoutineName.
        name->AddBuiltin(Written(TakeOneOf(kKeywordFunctions).Kind));
    } else {
        name = BRoutineName();
    }
    TakeToken(orLParen);
    // BCallArguments takes the closing bracket too, so the next thing to ask for is the OVER.
    return BOverOption(BCallArguments(std::move(name)));
}

// ( '*' | ( ALL | DISTINCT ) ArgumentList | ArgumentList ) ')': after the
// call's '(' ALL and DISTINCT are its quantifier, never a call so named.
void ORACLEParser::RCallArguments(L& l) {
    // COUNT(*) takes the first form, COUNT(DISTINCT a) the second and COUNT(a) the third. The
    // three first sets do not overlap, so a call has one reading here.
    Alternatives(l, {TW_TOKEN_ALT(orStar),
                     {Sets().Quantifier,
                      [this](L& l) {
                          ExpectOneOf(l, kQuantifiers);
                          RArgumentList(l);
                      }},
                     {Sets().PlainArgumentStart, [this](L& l) { RArgumentList(l); }}});
    Expect(l, orRParen);
}

// A call with '*' is an aggregate whatever its name; otherwise the core's
// call builder decides by the name and keeps a DISTINCT with every call.
Node ORACLEParser::BCallArguments(std::unique_ptr<TSQLQualifiedName> name) {
    TvtBaseSQLContext* c = GetContext();
    const int form = TakeAlternative(3);
    if (form == 0) {
        TakeToken(orStar);
        TakeToken(orRParen);
        // Arguments is left unset here. That is the mark of the star, and the reason why
        // BArgumentList gives an empty list and not null for COUNT().
        auto aggregate = Make<TSQLExpressionAggregate>(c);
        aggregate->Name.Set(std::move(name));
        return aggregate;
    }
    TvtCallQuantifier quantifier = TvtCallQuantifier::None;
    // A written ALL is kept apart from no quantifier at all.
    if (form == 1)
        quantifier = TakeOneOf(kQuantifiers).Kind == orDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
    std::unique_ptr<TSQLExpressionsList> arguments = BArgumentList();
    TakeToken(orRParen);
    return MakeCallExpression(c, std::move(name), quantifier, std::move(arguments));
}

// [ Expression { ',' Expression } ]
void ORACLEParser::RArgumentList(L& l) {
    // The rule reads nothing when the closing bracket comes at once; the bracket itself is left to
    // the caller.
    Option(l, Sets().ExpressionStart, [this](L& l) { RExpressionList(l); });
}

// Empty when nothing stands between the brackets, never nil: an aggregate
// without arguments is not written as (*).
std::unique_ptr<TSQLExpressionsList> ORACLEParser::BArgumentList() {
    if (TakeOption()) return BExpressionList();
    return Make<TSQLExpressionsList>(GetContext());
}

// [ OVER '(' [ PARTITION BY Expression { ',' Expression } ]
//   [ OrderByClause [ ( ROWS | RANGE ) ( BETWEEN bound AND bound | bound ) ] ] ')' ]
void ORACLEParser::ROverOption(L& l) {
    Option(l, orOVER, [this](L& l) {
        Expect(l, orOVER);
        Expect(l, orLParen);
        Option(l, orPARTITION, [this](L& l) {
            Expect(l, orPARTITION);
            Expect(l, orBY);
            RExpressionList(l);
        });
        Option(l, orORDER, [this](L& l) {
            ROrderByClause(l);
            // The frame lies inside the ORDER BY option, so ROWS or RANGE without an ORDER BY is
            // not read.
            Option(l, Sets().WindowUnit, [this](L& l) {
                ExpectOneOf(l, kWindowUnits);
                Alternatives(l, {{orBETWEEN,
                                  [this](L& l) {
                                      Expect(l, orBETWEEN);
                                      // The expression in a bound does not take AND, so the word
                                      // after it separates the two bounds.
                                      RWindowBound(l);
                                      Expect(l, orAND);
                                      RWindowBound(l);
                                  }},
                                 {Sets().WindowBoundStart, [this](L& l) { RWindowBound(l); }}});
            });
        });
        Expect(l, orRParen);
    });
}

// The window is kept as its words around the call's node, the ORDER BY as
// its own clause node.
Node ORACLEParser::BOverOption(Node call) {
    // A call without OVER goes back unchanged and keeps its own node class; only an analytic call
    // is wrapped.
    if (!TakeOption()) return call;
    TvtBaseSQLContext* c = GetContext();
    auto over = Make<TSQLExpressionNodesList>(c);
    TastNodeWithList& nodes = over->EnsureNodes();
    nodes.AddNode(std::move(call));
    TakeToken(orOVER);
    nodes.AddKeyword("Over", true, 2);
    TakeToken(orLParen);
    nodes.AddSymbol("(", true, 2);
    // Remembered, because a space must be set later between the partition and the ORDER BY, but
    // none right after the opening bracket.
    const bool partition = TakeOption();
    if (partition) {
        TakeToken(orPARTITION);
        TakeToken(orBY);
        nodes.AddKeyword("Partition");
        nodes.AddKeyword("By", true, 2);
        bool first = true;
        BCommaList([&] {
            // The comma is added before each expression but the first, so a, b has one comma and
            // no trailing one.
            if (!first) nodes.AddSymbol(",");
            nodes.AddNode(BExpression(), true, 2);
            first = false;
        });
    }
    if (TakeOption()) {
        if (partition) nodes.AddSpace(2);
        std::unique_ptr<TSQLOrderByClause> order = BOrderByClause();
        nodes.AddKeyword("Order");
        // The words stand in this list and the clause node follows them with its items. The flag
        // must be read before the clause is moved away two lines below.
        if (order->Siblings) nodes.AddKeyword("Siblings", true, 2);
        nodes.AddKeyword("By", true, 2);
        nodes.AddNode(std::move(order), true, 2);
        if (TakeOption()) {
            // The unit and the bounds become plain words of the list, in the order in which they
            // were read.
            nodes.AddKeyword(Written(TakeOneOf(kWindowUnits).Kind), true, 2);
            nodes.AddSpace(2);
            if (TakeAlternative(2) == 0) {
                TakeToken(orBETWEEN);
                nodes.AddKeyword("Between");
                nodes.AddNode(BWindowBound(), true, 2);
                TakeToken(orAND);
                nodes.AddKeyword("And", true, 2);
                nodes.AddNode(BWindowBound(), true, 2);
            } else {
                nodes.AddNode(BWindowBound());
            }
        }
    }
    TakeToken(orRParen);
    nodes.AddSymbol(")");
    return over;
}

// CURRENT ROW | ( UNBOUNDED | Expression ) ( PRECEDING | FOLLOWING )
void ORACLEParser::RWindowBound(L& l) {
    Alternatives(l, {{orCURRENT,
                      [this](L& l) {
                          Expect(l, orCURRENT);
                          Expect(l, orROW);
                      }},
                     {TvtKindSet(Sets().ExpressionStart).Add(orUNBOUNDED), [this](L& l) {
                          // A second choice inside the first: UNBOUNDED or a value, after which a
                          // direction is required in both cases. CURRENT ROW takes none.
                          Alternatives(l, {TW_TOKEN_ALT(orUNBOUNDED),
                                           {Sets().ExpressionStart, [this](L& l) { RExpression(l); }}});
                          ExpectOneOf(l, kFrameDirections);
                      }}});
}

std::unique_ptr<TastNodeWithList> ORACLEParser::BWindowBound() {
    auto bound = Make<TastNodeWithList>(GetContext());
    if (TakeAlternative(2) == 0) {
        TakeToken(orCURRENT);
        TakeToken(orROW);
        bound->AddKeyword("Current");
        bound->AddKeyword("Row", true, 2);
        return bound;
    }
    // Asks for the inner choice. The first answer only said that the bound is not CURRENT ROW.
    if (TakeAlternative(2) == 0) {
        TakeToken(orUNBOUNDED);
        bound->AddKeyword("Unbounded");
    } else {
        bound->AddNode(BExpression());
    }
    bound->AddKeyword(Written(TakeOneOf(kFrameDirections).Kind), true, 2);
    return bound;
}

// CAST '(' ( Expression ( AS Datatype ')' | { ',' Expression } ')' [ OVER ... ] )
//          | CallArguments [ OVER ... ] ): the CAST expression, or a call of a
// function named cast, read together until AS tells them apart.
void ORACLEParser::RCastOrCall(L& l) {
    // A closing bracket right after the opening one is left to the other alternative, through
    // CallForm, so cast() is not tried as an operand.
    static const TvtKindSet kOperandStart = TvtKindSet(Sets().PlainArgumentStart).Remove(orRParen);
    static const TvtKindSet kCallGoesOn{orComma, orRParen};
    Expect(l, orCAST);
    Expect(l, orLParen);
    // The two first sets do not overlap: ALL, DISTINCT, a star and a closing bracket lead to the
    // call form, anything else that starts an expression to the shared operand.
    Alternatives(l, {{kOperandStart,
                      [this](L& l) {
                          RExpression(l);
                          Alternatives(l, {{orAS,
                                            [this](L& l) {
                                                Expect(l, orAS);
                                                RDatatype(l);
                                                Expect(l, orRParen);
                                            }},
                                           {kCallGoesOn, [this](L& l) {
                                                // May run no rounds at all: cast(a) is a call with
                                                // one argument.
                                                Loop(l, orComma, [this](L& l) {
                                                    Expect(l, orComma);
                                                    RExpression(l);
                                                });
                                                Expect(l, orRParen);
                                                ROverOption(l);
                                            }}});
                      }},
                     {Sets().CallForm, [this](L& l) {
                          RCallArguments(l);
                          ROverOption(l);
                      }}});
}

Node ORACLEParser::BCastOrCall() {
    TvtBaseSQLContext* c = GetContext();
    auto name = Make<TSQLQualifiedName>(c);
    // The name is made before it is known to be needed. A real CAST expression drops it; a call
    // uses it with the spelling of the source.
    name->AddPart(TastTokenIdentifier::CreateWith(c, false, TakeToken(orCAST).Text));
    TakeToken(orLParen);
    if (TakeAlternative(2) == 1) return BOverOption(BCallArguments(std::move(name)));
    Node operand = BExpression();
    // For CAST(a AS NUMBER) the answer is 0; for cast(a, b) it is 1, and the operand already built
    // becomes the first argument.
    if (TakeAlternative(2) == 0) {
        TakeToken(orAS);
        auto cast = Make<TSQLExpressionCast>(c);
        cast->Operand.Set(std::move(operand));
        cast->TargetType.Set(BDatatype());
        TakeToken(orRParen);
        return cast;
    }
    auto arguments = Make<TSQLExpressionsList>(c);
    arguments->Add(std::move(operand));
    while (LoopAgain()) {
        TakeToken(orComma);
        arguments->Add(BExpression());
    }
    TakeToken(orRParen);
    // Goes through the same call builder as other functions, with no quantifier, since ALL and
    // DISTINCT took the earlier branch.
    return BOverOption(MakeCallExpression(c, std::move(name), TvtCallQuantifier::None, std::move(arguments)));
}

// CASE ( Expression When { When } | When { When } ) [ ELSE Expression ] END,
// When = WHEN ( Expression | Condition ) THEN Expression: a value after a
// simple CASE's operand, a condition in a searched CASE.
void ORACLEParser::RCase(L& l) {
    Nest(l, [this](L& l) {
        Expect(l, orCASE);
        // WHEN does not start an expression, so the token after CASE decides between the two
        // forms, and with them what each WHEN takes: CASE a WHEN 1 against CASE WHEN a = 1.
        Alternatives(l, {{Sets().ExpressionStart,
                          [this](L& l) {
                              RExpression(l);
                              RWhens(l, &ORACLEParser::RExpression);
                          }},
                         {orWHEN, [this](L& l) { RWhens(l, &ORACLEParser::RCondition); }}});
        Option(l, orELSE, [this](L& l) {
            Expect(l, orELSE);
            RExpression(l);
        });
        Expect(l, orEND);
    });
}

void ORACLEParser::RWhens(L& l, Rule when) {
    auto branch = [this, when](L& l) {
        Expect(l, orWHEN);
        (this->*when)(l);
        Expect(l, orTHEN);
        RExpression(l);
    };
    // The branch runs once before the loop, as a CASE must have at least one WHEN.
    Sequence(l, {branch});
    Loop(l, orWHEN, branch);
}

Node ORACLEParser::BCase() {
    auto k = Make<TSQLExpressionCaseFunction>(GetContext());
    TakeToken(orCASE);
    // Holds for all the branches of this CASE; RWhens was given one rule for all of them.
    const bool simple = TakeAlternative(2) == 0;
    if (simple) k->CaseOperand.Set(BExpression());
    auto branch = [&] {
        TakeToken(orWHEN);
        // Built before THEN is taken, following the text; the result of the branch is built in the
        // call below.
        Node when = simple ? BExpression() : BCondition();
        TakeToken(orTHEN);
        k->AddBranch(std::move(when), BExpression());
    };
    branch();
    while (LoopAgain()) branch();
    if (TakeOption()) {
        TakeToken(orELSE);
        // ElseValue stays unset without an ELSE, which differs from ELSE NULL.
        k->ElseValue.Set(BExpression());
    }
    TakeToken(orEND);
    return k;
}

// SUBSTRING '(' Expression FROM Expression [ FOR Expression ] ')'
void ORACLEParser::RSubstring(L& l) {
    Expect(l, orSUBSTRING);
    Expect(l, orLParen);
    RExpression(l);
    Expect(l, orFROM);
    RExpression(l);
    Option(l, orFOR, [this](L& l) {
        Expect(l, orFOR);
        RExpression(l);
    });
    Expect(l, orRParen);
}

Node ORACLEParser::BSubstring() {
    TvtBaseSQLContext* c = GetContext();
    auto f = Make<TSQLExpressionFunctionSubString>(c);
    // FROM and FOR are not kept as words, only the two or three values in their order: SUBSTRING(s
    // FROM 2 FOR 3) gives the arguments s, 2 and 3.
    auto arguments = Make<TSQLExpressionsList>(c);
    TakeToken(orSUBSTRING);
    TakeToken(orLParen);
    arguments->Add(BExpression());
    TakeToken(orFROM);
    arguments->Add(BExpression());
    if (TakeOption()) {
        TakeToken(orFOR);
        arguments->Add(BExpression());
    }
    TakeToken(orRParen);
    f->Arguments.Set(std::move(arguments));
    return f;
}

// EXTRACT '(' field FROM Expression ')': kept as its words.
void ORACLEParser::RExtract(L& l) {
    Expect(l, orEXTRACT);
    Expect(l, orLParen);
    // Wider than the fields of an interval: the seconds and both time zone fields are allowed too.
    ExpectOneOf(l, kExtractFields);
    Expect(l, orFROM);
    RExpression(l);
    Expect(l, orRParen);
}

Node ORACLEParser::BExtract() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    // The words go into a plain list and not into an argument list, because the field name is a
    // keyword and no expression.
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(orEXTRACT);
    nodes.AddBuiltin("Extract");
    TakeToken(orLParen);
    nodes.AddSymbol("(");
    nodes.AddKeyword(Written(TakeOneOf(kExtractFields).Kind));
    TakeToken(orFROM);
    nodes.AddKeyword("From", true, 2);
    nodes.AddNode(BExpression(), true, 2);
    TakeToken(orRParen);
    nodes.AddSymbol(")");
    return e;
}

// PRIOR Expression: the whole expression after it. A reading that leaves an
// operator after PRIOR's expression never wins over the one that takes it
// in, so it is dropped; a '/' that ends the statement ends the expression.
void ORACLEParser::RPrior(L& l) {
    Nest(l, [this](L& l) {
        Expect(l, orPRIOR);
        RExpression(l);
    });
    // For PRIOR a + b there are paths that stop after a and after b. The first has a plus next and
    // is dropped; the second stays, and so PRIOR covers the whole sum.
    KeepPaths(l, [this](int next) {
        const int kind = GetScanner().GetToken(next).Kind;
        // A slash counts as the end of the statement only if nothing follows it; otherwise it is a
        // division that the expression should have taken in.
        if (kind == orSlash) return GetScanner().GetToken(next + 1).Kind == orEOF;
        return !Sets().ContinuingOp.Contains(kind);
    });
}

Node ORACLEParser::BPrior() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(orPRIOR);
    nodes.AddBuiltin("Prior");
    nodes.AddNode(BExpression(), true, 2);
    return e;
}

// ---- data types and intervals

// TypeName (a user type's RoutineName) | a built-in type
void ORACLEParser::RDatatype(L& l) {
    // A name that is also a type word opens both alternatives. DATE, NUMBER or CLOB are no
    // Identifiers and can only be built-in types.
    Alternatives(l, {{Sets().RoutineStart, [this](L& l) { RRoutineName(l); }},
                     {Sets().TypeWord, [this](L& l) { RBuiltinType(l); }}});
}

std::unique_ptr<TSQLType> ORACLEParser::BDatatype() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 0) {
        auto user = Make<TSQLTypeUser>(c);
        user->Name.Set(BRoutineName());
        return user;
    }
    auto type = Make<TSQLTypeStandard>(c);
    // The built-in type has no fields for its size or zone; it is kept as a row of words, numbers
    // and symbols.
    BBuiltinTypeInto(type->EnsureTokens());
    return type;
}

// VARCHAR2 Size | ( NVARCHAR2 | RAW ) Size | ( NUMBER | DECIMAL | DEC | NUMERIC ) [ Size with scale ]
// | one word (LONG, LONG_RAW, CLOB, DATE, ...) | DOUBLE PRECISION | ( UROWID | NCHAR | VARCHAR | FLOAT ) [ Size ]
// | CHAR [ Size ] | [ NATIONAL ] CHARACTER [ VARYING ] [ Size ] | BIT [ VARYING ] [ Size ]
// | ( TIME | TIMESTAMP ) [ Size ] [ WITH [ LOCAL ] TIME ZONE ] | INTERVAL IntervalQualifier;
// Size = '(' integer [ ',' integer ] [ BYTE | CHAR ] ')', the scale and the
// semantics where the type has them.
void ORACLEParser::RBuiltinType(L& l) {
    // The size rules are told apart by two flags, for a scale and for BYTE or CHAR, which is why
    // VARCHAR2 and CHAR stand apart from the other sized types.
    const KindSets& s = Sets();
    auto varying = [this](L& l) { Option(l, orVARYING, [this](L& l) { Expect(l, orVARYING); }); };
    auto optionalSize = [this](L& l) { Option(l, orLParen, [this](L& l) { RSize(l, false, false); }); };
    Alternatives(l, {{orVARCHAR2,
                      [this](L& l) {
                          Expect(l, orVARCHAR2);
                          RSize(l, false, true);
                      }},
                     {s.SizedType,
                      [this](L& l) {
                          ExpectOneOf(l, kSizedTypes);
                          RSize(l, false, false);
                      }},
                     {s.ScaledType,
                      [this](L& l) {
                          ExpectOneOf(l, kScaledTypes);
                          Option(l, orLParen, [this](L& l) { RSize(l, true, false); });
                      }},
                     {s.PlainType, [this](L& l) { ExpectOneOf(l, kPlainTypes); }},
                     {orDOUBLE,
                      [this](L& l) {
                          Expect(l, orDOUBLE);
                          Expect(l, orPRECISION);
                      }},
                     {s.OptionalSize,
                      [this, optionalSize](L& l) {
                          ExpectOneOf(l, kOptionalSizeTypes);
                          optionalSize(l);
                      }},
                     {orCHAR,
                      [this](L& l) {
                          Expect(l, orCHAR);
                          Option(l, orLParen, [this](L& l) { RSize(l, false, true); });
                      }},
                     {{orNATIONAL, orCHARACTER},
                      [this, varying, optionalSize](L& l) {
                          // The alternative opens with either word, but CHARACTER must follow in
                          // both cases.
                          Option(l, orNATIONAL, [this](L& l) { Expect(l, orNATIONAL); });
                          Expect(l, orCHARACTER);
                          varying(l);
                          optionalSize(l);
                      }},
                     {orBIT,
                      [this, varying, optionalSize](L& l) {
                          Expect(l, orBIT);
                          varying(l);
                          optionalSize(l);
                      }},
                     {s.TimeType,
                      [this, optionalSize](L& l) {
                          ExpectOneOf(l, kTimeTypes);
                          optionalSize(l);
                          Option(l, orWITH, [this](L& l) {
                              Expect(l, orWITH);
                              Option(l, orLOCAL, [this](L& l) { Expect(l, orLOCAL); });
                              // WITH may be followed by LOCAL, but TIME ZONE is required after it:
                              // TIMESTAMP WITH LOCAL alone is refused.
                              Expect(l, orTIME);
                              Expect(l, orZONE);
                          });
                      }},
                     {orINTERVAL, [this](L& l) {
                          Expect(l, orINTERVAL);
                          RIntervalQualifier(l);
                      }}});
}

// The words after the first stand apart (a space node before each); a size
// follows its word directly.
void ORACLEParser::BBuiltinTypeInto(TastNodeWithList& tokens) {
    // Takes a fixed token and writes it. It suits only kinds that kWritten lists; words such as
    // DOUBLE or NATIONAL are taken and written by hand below.
    auto word = [&](int kind, bool apart = false) {
        TakeToken(kind);
        tokens.AddKeyword(Written(kind), apart, 2);
    };
    auto oneOf = [&](const TvtKinds& kinds) { tokens.AddKeyword(Written(TakeOneOf(kinds).Kind)); };
    auto varying = [&] {
        if (TakeOption()) {
            TakeToken(orVARYING);
            tokens.AddKeyword("Varying", true, 2);
        }
    };
    // The flags must be the ones RBuiltinType used for the same type, as they decide which further
    // questions are asked inside the size.
    auto optionalSize = [&](bool scale, bool semantics) {
        if (TakeOption()) BSizeInto(tokens, scale, semantics);
    };
    // The case numbers follow the order of the alternatives in RBuiltinType, from VARCHAR2 as 0 to
    // INTERVAL as 10.
    switch (TakeAlternative(11)) {
        case 0: word(orVARCHAR2); BSizeInto(tokens, false, true); break;
        case 1: oneOf(kSizedTypes); BSizeInto(tokens, false, false); break;
        case 2: oneOf(kScaledTypes); optionalSize(true, false); break;
        case 3: oneOf(kPlainTypes); break;
        case 4:
            TakeToken(orDOUBLE);
            TakeToken(orPRECISION);
            tokens.AddKeyword("Double");
            tokens.AddKeyword("Precision", true, 2);
            break;
        case 5: oneOf(kOptionalSizeTypes); optionalSize(false, false); break;
        case 6: word(orCHAR); optionalSize(false, true); break;
        case 7:
            if (TakeOption()) {
                TakeToken(orNATIONAL);
                tokens.AddKeyword("National");
                // Set here and not with CHARACTER, which stands first when NATIONAL is missing and
                // then needs no space before it.
                tokens.AddSpace(2);
            }
            TakeToken(orCHARACTER);
            tokens.AddKeyword("Character");
            varying();
            optionalSize(false, false);
            break;
        case 8: word(orBIT); varying(); optionalSize(false, false); break;
        case 9:
            oneOf(kTimeTypes);
            optionalSize(false, false);
            if (TakeOption()) {
                TakeToken(orWITH);
                tokens.AddKeyword("With", true, 2);
                if (TakeOption()) {
                    TakeToken(orLOCAL);
                    tokens.AddKeyword("Local", true, 2);
                }
                word(orTIME, true);
                TakeToken(orZONE);
                tokens.AddKeyword("Zone", true, 2);
            }
            break;
        default:
            TakeToken(orINTERVAL);
            tokens.AddKeyword("Interval");
            tokens.AddSpace(2);
            BIntervalQualifierInto(tokens);
            break;
    }
}

// '(' integer [ ',' integer ] [ BYTE | CHAR ] ')': the scale and the
// semantics only where asked.
void ORACLEParser::RSize(L& l, bool scale, bool semantics) {
    Expect(l, orLParen);
    Expect(l, orInteger);
    // Without the flag no option is offered at all, so no answer is recorded. BSizeInto tests the
    // same flag before it asks.
    if (scale)
        Option(l, orComma, [this](L& l) {
            Expect(l, orComma);
            Expect(l, orInteger);
        });
    if (semantics) Option(l, Sets().Semantics, [this](L& l) { ExpectOneOf(l, kSemantics); });
    Expect(l, orRParen);
}

void ORACLEParser::BSizeInto(TastNodeWithList& tokens, bool scale, bool semantics) {
    TakeToken(orLParen);
    tokens.AddSymbol("(");
    tokens.AddNumber(TakeToken(orInteger).Text);
    // The flag is tested first, so a type without a scale does not use up the answer of a later
    // question. NUMBER(10, 2) gives the tokens (, 10, a comma, 2 and ).
    if (scale && TakeOption()) {
        TakeToken(orComma);
        tokens.AddSymbol(",");
        tokens.AddNumber(TakeToken(orInteger).Text);
    }
    // VARCHAR2(20 CHAR) ends up here: the word is set apart from the number by a space.
    if (semantics && TakeOption()) tokens.AddKeyword(Written(TakeOneOf(kSemantics).Kind), true, 2);
    TakeToken(orRParen);
    tokens.AddSymbol(")");
}

// DatetimeField [ Precision ] [ TO ( DatetimeField | SECOND [ Precision ] ) ]
// | SECOND [ '(' integer [ ',' integer ] ')' ]: only SECOND takes a precision
// after TO, and a scale when it stands alone.
void ORACLEParser::RIntervalQualifier(L& l) {
    auto precision = [this](L& l, bool scale) {
        Option(l, orLParen, [this, scale](L& l) { RSize(l, scale, false); });
    };
    // A field before TO may have a precision, as in DAY(2) TO SECOND(6). A field after it may not,
    // and SECOND after it takes one number where SECOND alone takes two.
    Alternatives(l, {{Sets().DatetimeField,
                      [this, precision](L& l) {
                          ExpectOneOf(l, kDatetimeFields);
                          precision(l, false);
                          Option(l, orTO, [this, precision](L& l) {
                              Expect(l, orTO);
                              Alternatives(l, {{Sets().DatetimeField,
                                                [this](L& l) { ExpectOneOf(l, kDatetimeFields); }},
                                               {orSECOND, [this, precision](L& l) {
                                                    Expect(l, orSECOND);
                                                    precision(l, false);
                                                }}});
                          });
                      }},
                     {orSECOND, [this, precision](L& l) {
                          Expect(l, orSECOND);
                          precision(l, true);
                      }}});
}

void ORACLEParser::BIntervalQualifierInto(TastNodeWithList& tokens) {
    auto precision = [&](bool scale) {
        if (TakeOption()) BSizeInto(tokens, scale, false);
    };
    auto second = [&](bool scale) {
        TakeToken(orSECOND);
        tokens.AddKeyword("Second");
        precision(scale);
    };
    // The lambda returns nothing, so this is just an early exit for a lone SECOND, such as
    // SECOND(2, 6).
    if (TakeAlternative(2) == 1) return second(true);
    tokens.AddKeyword(Written(TakeOneOf(kDatetimeFields).Kind));
    precision(false);
    if (!TakeOption()) return;
    TakeToken(orTO);
    tokens.AddKeyword("To", true, 2);
    tokens.AddSpace(2);
    // For DAY(2) TO SECOND(6) the day and its size are in the list by now; the answer is 1, and
    // false keeps the scale from being asked for.
    if (TakeAlternative(2) == 0)
        tokens.AddKeyword(Written(TakeOneOf(kDatetimeFields).Kind));
    else
        second(false);
}
