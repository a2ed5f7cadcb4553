/*
 * Parses Access SQL in two passes over one grammar. The R and Recognize methods walk the token
 * kinds and try the alternatives, options and loops that the lookahead sets admit; the B and Build
 * methods then replay those choices with TakeAlternative, TakeOption and LoopAgain, take the same
 * tokens and make the nodes. Each pair must therefore agree on the number and order of its
 * choices, or the second pass reads answers meant for another rule. KindSets supplies the
 * lookahead, and Kinds() passes it with the token kinds to TvtStandardParser, whose rules work
 * together with these.
 */
#include "querybuilder/dialects/access/ACCESSPars.h"

#include <vector>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/access/ACCESSScan.h"
#include "querybuilder/dialects/access/vtACCESSNodes.h"

using namespace jetsql;

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// The function names that are keywords, in the order the builder numbers
// them, and the text each is written with.
const TvtKinds kBuiltinFunctions{acALL,    acASC,   acBNOT,   acDATE,  acDAY,    acDISTINCT, acFIRST,
                                 acHOUR,   acINT,   acLAST,   acLEFT,  acMINUTE, acMONTH,    acNOT,
                                 acRIGHT,  acSECOND, acSPACE, acSTRING, acTIME,  acTRIM,     acYEAR};
// Paired with kBuiltinFunctions by index: BFunctionCall finds the token's kind in that list and
// writes the text at the same place in this one. acLEFT is at index 10 and so is "Left". An entry
// added to one list needs its partner at the same position in the other.
const char* const kBuiltinFunctionNames[] = {"All",    "Asc",    "BNot",  "Date",   "Day",    "Distinct", "First",
                                             "Hour",   "Int",    "Last",  "Left",   "Minute", "Month",    "Not",
                                             "Right",  "Second", "Space", "String", "Time",   "Trim",     "Year"};
// BConstant takes its token from this list. acInteger, acReal and acHexNumber have no case of
// their own there and fall to its default branch, so a kind added here without a case would be
// stored as a number.
const TvtKinds kConstants{acInteger, acReal, acNULL, acString, acHexNumber, acYES, acNO, acTRUE, acFALSE, acDateLiteral};
// These lists say which token is accepted, while the sets of the same content in KindSets decide
// whether a loop or alternative is entered at all. An operator has to be in both: in the list
// alone its loop is not entered, in the set alone it is entered and then refused.
const TvtKinds kAdditiveOps{acPlus, acMinus, acAmp};
const TvtKinds kMultiplicativeOps{acStar, acSlash, acBackslash, acCaret, acMOD};
const TvtKinds kUnaryOps{acMinus, acPlus};
const TvtKinds kComparisonOps{acEq, acNe, acLt, acLe, acGt, acGe};
const TvtKinds kSeparators{acDot, acBang};
const TvtKinds kQuantifiers{acALL, acDISTINCT};
const TvtKinds kOpening{acLParen};
const TvtKinds kClosing{acRParen};

// The lookahead sets of the grammar, built once from its productions.
struct KindSets {
    // Stays empty. Put in place of a lookahead set, it switches an alternative off without
    // removing it, so the numbers that TakeAlternative returns are the same in either setting.
    TvtKindSet None;
    TvtKindSet IdentifierStart;  // Identifier: names and the non-reserved words
    TvtKindSet ColumnName;       // the last part of a column reference
    TvtKindSet SingleColumnName;  // a column reference of one part
    TvtKindSet ColumnStart;
    TvtKindSet ConstantStart;
    TvtKindSet FunctionStart;
    TvtKindSet BuiltinFunction;
    TvtKindSet KeywordFunctionName;  // the Identifier words that are also built-in names
    TvtKindSet PlainFunctionName;    // an Identifier start but those
    TvtKindSet PrimaryStart;
    TvtKindSet UnaryOp;
    TvtKindSet UnaryStart;
    TvtKindSet AdditiveOp;
    TvtKindSet MultiplicativeOp;
    TvtKindSet ComparisonOp;
    TvtKindSet TailStart;            // a predicate tail: comparison, IS, [NOT] LIKE, BETWEEN, IN
    TvtKindSet LoosePredicateStart;  // a predicate that may lack its left operand
    TvtKindSet ExpressionStart;      // every token an Expression may begin with
    TvtKindSet PlainArgumentStart;   // an argument list, possibly empty, not starting with ALL or DISTINCT
    TvtKindSet Quantifier;
    TvtKindSet QueryStart;           // SELECT or '('
    TvtKindSet SelectItemStart;
    TvtKindSet SourceStart;

    // The order of the statements matters: a set is copied from an earlier one and then changed,
    // so a kind added to the earlier one afterwards does not reach the copy. PrimaryStart,
    // UnaryStart, LoosePredicateStart and ExpressionStart form such a chain, and a kind that
    // PrimaryStart gains is also admitted where an expression begins.
    KindSets() {
        IdentifierStart = {acIdentifier, acBracketedIdentifier, acAVG,  acMIN,  acMAX,   acSUM,  acCOUNT, acSTDEV,
                           acSTDEVP,     acVAR,                 acVARP, acDATE, acLEFT,  acRIGHT, acCHAR, acNCHAR};
        // A name, END-EXEC or any keyword but eleven.
        ColumnName = {acIdentifier, acBracketedIdentifier, acEND_EXEC};
        // Takes in the whole keyword table, so a keyword added there becomes a possible column
        // name too, unless it is removed just below.
        for (const KeywordEntry& k : Keywords) ColumnName.Add(k.Kind);
        for (int k : {acIN, acININDEX, acOFOLEOBJECT, acONONLY, acORORDER, acYES, acORDER, acDISTINCTROW, acON, acOR,
                      acMOD})
            ColumnName.Remove(k);
        SingleColumnName = ColumnName;
        // Removed from the one-part set only. ColumnName keeps these four, so t.Null is a column,
        // whereas acYES was removed before the copy and t.Yes is not.
        for (int k : {acNULL, acTRUE, acFALSE, acNO}) SingleColumnName.Remove(k);
        ColumnStart = SingleColumnName;
        ColumnStart.Add(IdentifierStart);
        for (int i = 0; i < kConstants.Count(); ++i) ConstantStart.Add(kConstants[i]);
        for (int i = 0; i < kBuiltinFunctions.Count(); ++i) BuiltinFunction.Add(kBuiltinFunctions[i]);
        // The three kinds that are in both IdentifierStart and the built-in names. RFunctionCall
        // gives them an alternative of their own with a further check, so this set and
        // PlainFunctionName have to divide IdentifierStart between them without overlap.
        KeywordFunctionName = {acDATE, acLEFT, acRIGHT};
        PlainFunctionName = IdentifierStart;
        for (int k : {acDATE, acLEFT, acRIGHT}) PlainFunctionName.Remove(k);
        FunctionStart = IdentifierStart;
        FunctionStart.Add(BuiltinFunction);
        PrimaryStart.Add(ConstantStart).Add(ColumnStart).Add(FunctionStart);
        for (int k : {acLParen, acEXISTS, acQuestionParameter, acColonParameter, acAtParameter}) PrimaryStart.Add(k);
        UnaryOp = {acMinus, acPlus};
        UnaryStart = PrimaryStart;
        UnaryStart.Add(UnaryOp);
        AdditiveOp = {acPlus, acMinus, acAmp};
        MultiplicativeOp = {acStar, acSlash, acBackslash, acCaret, acMOD};
        ComparisonOp = {acEq, acNe, acLt, acLe, acGt, acGe};
        TailStart = ComparisonOp;
        for (int k : {acIS, acNOT, acLIKE, acBETWEEN, acIN}) TailStart.Add(k);
        LoosePredicateStart = UnaryStart;
        // The tail goes in whatever FullExpressions says, so in that mode the set admits more than
        // the grammar does; RPredicate is where a missing left operand is then refused.
        LoosePredicateStart.Add(TailStart);
        ExpressionStart = LoosePredicateStart;
        PlainArgumentStart = ExpressionStart;
        // A closing bracket counts as a start because the list may be empty: in Date() it is the
        // next token when RFunctionCall chooses the form of the arguments, and without it no
        // alternative would fit.
        PlainArgumentStart.Add(acRParen).Remove(acALL).Remove(acDISTINCT);
        Quantifier = {acALL, acDISTINCT};
        QueryStart = {acSELECT, acLParen};
        SelectItemStart = ExpressionStart;
        SelectItemStart.Add(acStar);
        SourceStart = IdentifierStart;
        SourceStart.Add(acLParen);
    }
};

// Built on the first call and shared from then on. The constructor reads the kind lists above and
// the keyword table, so that call has to come after they are initialised.
const KindSets& Sets() {
    static const KindSets sets;
    return sets;
}

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

// Gives nullptr when the node has no extender or one of another type, so callers have to test the
// result before they store anything in it.
template <class T>
T* ExtenderOf(const TastNode& node) {
    return dynamic_cast<T*>(node.GetExtender());
}

// Designated initialisers have to keep the member order of TvtStandardKinds, and a member left out
// takes its default. Question and Colon get -1 and no token kind, as RPrimary reads a parameter as
// one whole token.
const TvtStandardKinds& Kinds() {
    static const TvtStandardKinds kinds = [] {
        TvtStandardKinds k{.LParen = acLParen, .RParen = acRParen, .Comma = acComma, .Eq = acEq, .Question = -1,
                           .Colon = -1, .Integer = acInteger, .All = acALL, .And = acAND, .Any = acANY, .As = acAS,
                           .Between = acBETWEEN, .By = acBY, .Case = acCASE, .Cross = acCROSS, .Else = acELSE,
                           .End = acEND, .Escape = acESCAPE, .Exists = acEXISTS, .False = acFALSE, .Full = acFULL,
                           .Group = acGROUP, .In = acIN, .Inner = acINNER, .Is = acIS, .Join = acJOIN,
                           .Left = acLEFT, .Like = acLIKE, .Not = acNOT, .Null = acNULL, .On = acON, .Or = acOR,
                           .Order = acORDER, .Outer = acOUTER, .Right = acRIGHT, .Select = acSELECT,
                           .Some = acSOME, .Then = acTHEN, .True = acTRUE, .When = acWHEN, .Char = acCHAR,
                           .Character = acCHARACTER, .Dec = acDEC, .Decimal = acDECIMAL, .Double = acDOUBLE,
                           .Float = acFLOAT, .National = acNATIONAL, .NChar = acNCHAR, .Numeric = acNUMERIC,
                           .Precision = acPRECISION, .Time = acTIME, .Timestamp = acTIMESTAMP,
                           .Varchar = acVARCHAR, .Varying = acVARYING, .Bit = acBIT, .With = acWITH, .Zone = acZONE};
        // UNION is the one set operator given. The start sets come from KindSets, so the base
        // rules and the ones below enter a value, a source or a select item on the same tokens.
        k.SetOperators = {acUNION};
        k.Comparisons = kComparisonOps;
        k.IdentifierStart = Sets().IdentifierStart;
        k.ValueStart = Sets().ExpressionStart;
        k.TableSourceStart = Sets().SourceStart;
        k.BareJoinAsTyped = true;
        k.Asc = acASC;
        k.Desc = acDESC;
        k.SelectItemStart = Sets().SelectItemStart;
        k.Complete();
        return k;
    }();
    return kinds;
}

}  // namespace

// An alternative of a single token, whose kind serves both as the lookahead and as the token
// expected. It captures this, so it can be used only inside member functions.
#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}
// Matches without taking a token, which makes a choice optional and still gives "nothing" a
// number. The number is its place in the list: in RQuerySpecification it is 0 for the select mode
// but 1 for INTO.
#define TW_NOTHING_ALT {TvtFirst::Any(), [](L&) {}}

ACCESSParser::ACCESSParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TvtStandardParser(scanner, context, Kinds()) {}

// ---- entries

void ACCESSParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
// The two halves of an entry have to lead to the same rule, here RSelectStatement and BStatement,
// since the build half can only replay what was recorded for that rule.
std::unique_ptr<TastNode> ACCESSParser::BuildSelectStatement() { return BStatement(); }
void ACCESSParser::RecognizeQualifiedName(L& l) { RQualifiedName(l); }
std::unique_ptr<TSQLQualifiedName> ACCESSParser::BuildQualifiedName() { return BQualifiedName(); }
void ACCESSParser::RecognizeExpression(L& l) { RCondition(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildExpression() { return BCondition(); }
void ACCESSParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildSelectItem() { return BSelectItem(); }
// A condition is an Expression: WHERE, HAVING and ON take the whole ladder.
void ACCESSParser::RecognizeCondition(L& l) { RCondition(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildCondition() { return BCondition(); }
void ACCESSParser::RecognizeFromSource(L& l) { RTableSource(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildFromSource() { return BTableSource(); }

// The standard value is the whole Expression.
void ACCESSParser::RValue(L& l) { RCondition(l); }
std::unique_ptr<TastNode> ACCESSParser::BValue() { return BCondition(); }

// ---- names

void ACCESSParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

std::unique_ptr<TastTokenIdentifier> ACCESSParser::BuildIdentifier() {
    return BIdentifierToken(TakeTokenInSet(Sets().IdentifierStart));
}

// A bracketed name is unquoted and keeps its case; any other is as typed.
std::unique_ptr<TastTokenIdentifier> ACCESSParser::BIdentifierToken(const TvtToken& t) {
    // The flag tells a bracketed name from a plain one: [Order Details] gives the text Order
    // Details with true, Total gives Total with false.
    if (t.Kind == acBracketedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "[", "]"));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// Identifier ( '.' | '!' ): a qualifier of a column or function name.
void ACCESSParser::RQualifierPart(L& l) {
    RecognizeIdentifier(l);
    ExpectOneOf(l, kSeparators);
}

// Adds the identifier, then reports whether '!' and not '.' came after it. BColumnReference
// collects the answers; BQualifiedFunctionName has no use for them.
bool ACCESSParser::BQualifierPartInto(TSQLQualifiedName& name) {
    name.AddPart(BuildIdentifier());
    return TakeOneOf(kSeparators).Kind == acBang;
}

// [ [ [ [ Identifier Sep ] Identifier Sep ] Identifier Sep ] Identifier Sep ] ColumnName,
// read as the qualified form (one to four qualifiers) or a name alone. The
// last part may be almost any keyword (t.Select, Exists alone); Null, True,
// False and No alone are the constants, so that reading is not followed.
void ACCESSParser::RColumnReference(L& l) {
    // A first identifier can fit both alternatives; the separator after it decides, as the first
    // one requires at least one. Inner options stand further left in the text: for a.b.c the outer
    // option is taken and the one inside it is not, so a is read within the option, b by the part
    // that is always there, and c as the column.
    Alternatives(l, {{Sets().IdentifierStart,
                      [this](L& l) {
                          Option(l, Sets().IdentifierStart, [this](L& l) {
                              Option(l, Sets().IdentifierStart, [this](L& l) {
                                  Option(l, Sets().IdentifierStart, [this](L& l) { RQualifierPart(l); });
                                  RQualifierPart(l);
                              });
                              RQualifierPart(l);
                          });
                          RQualifierPart(l);
                          ExpectInSet(l, Sets().ColumnName);
                      }},
                     {Sets().SingleColumnName, [this](L& l) { ExpectInSet(l, Sets().SingleColumnName); }}});
}

std::unique_ptr<TSQLObjectColumn> ACCESSParser::BColumnReference() {
    auto col = Make<TSQLObjectColumn>(GetContext());
    // Alternative 1 is the name alone. It has no separators, so it returns before the extender is
    // looked at.
    if (TakeAlternative(2) == 1) {
        col->AddPart(BIdentifierToken(TakeTokenInSet(Sets().SingleColumnName)));
        return col;
    }
    // The separators left to right; the extender counts them from the right.
    std::vector<bool> bangs;
    // Nested just as in RColumnReference: an inner TakeOption may be asked only after the outer
    // one said yes, because otherwise no answer was recorded for it.
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) bangs.push_back(BQualifierPartInto(*col));
            bangs.push_back(BQualifierPartInto(*col));
        }
        bangs.push_back(BQualifierPartInto(*col));
    }
    bangs.push_back(BQualifierPartInto(*col));
    col->AddPart(BIdentifierToken(TakeTokenInSet(Sets().ColumnName)));
    // Bit 0 is the separator right before the column name, bit 1 the one to its left, and so on.
    // For a.b!c.d bangs is {false, true, false}: index 1 of 3 sets bit 3 - 1 - 1 = 1, so the mask
    // is 2. For t!c it is 1.
    uint32_t before = 0;
    for (size_t i = 0; i < bangs.size(); ++i)
        if (bangs[i]) before |= 1u << (bangs.size() - 1 - i);
    if (auto* ext = ExtenderOf<TAccessObjectColumnExtender>(*col)) ext->Bangs = before;
    return col;
}

// { Identifier Sep } Identifier
void ACCESSParser::RQualifiedFunctionName(L& l) {
    // Takes any number of qualifiers, where a column reference stops at four. Each round has to
    // end in a separator, so the last identifier is left for the call after the loop.
    Loop(l, Sets().IdentifierStart, [this](L& l) { RQualifierPart(l); });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> ACCESSParser::BQualifiedFunctionName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) BQualifierPartInto(*name);
    name->AddPart(BuildIdentifier());
    return name;
}

// ---- value expressions

void ACCESSParser::RAdditive(L& l) {
    // Operands are read by the next tighter level, which is what sets the precedence: signs bind
    // closest, then the multiplicative operators, then these. RPredicate uses this level for its
    // operands, so a comparison binds looser still.
    RMultiplicative(l);
    Loop(l, Sets().AdditiveOp, [this](L& l) {
        ExpectOneOf(l, kAdditiveOps);
        RMultiplicative(l);
    });
}

void ACCESSParser::RMultiplicative(L& l) {
    RUnary(l);
    Loop(l, Sets().MultiplicativeOp, [this](L& l) {
        ExpectOneOf(l, kMultiplicativeOps);
        RUnary(l);
    });
}

// A sign may be followed by another sign, so the rule calls itself: "- -5" goes round twice before
// RPrimary reads the 5. BUnary builds it as a prefix over a prefix over the constant.
void ACCESSParser::RUnary(L& l) {
    Alternatives(l, {{Sets().UnaryOp,
                      [this](L& l) {
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, kUnaryOps);
                              RUnary(l);
                          });
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node ACCESSParser::BAdditive() {
    // The tree so far becomes the left operand of the next operator, so it leans left: 10 - 4 - 3
    // is (10 - 4) - 3 = 3 and not 10 - (4 - 3) = 9. The operator is taken before the right operand
    // is built because tokens come in source order.
    Node result = BMultiplicative();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(kAdditiveOps).Text);
        binary->Right.Set(BMultiplicative());
        result = std::move(binary);
    }
    return result;
}

Node ACCESSParser::BMultiplicative() {
    // Folds to the left like BAdditive, so a / b * c is (a / b) * c. The operands are unary
    // expressions, which is why 2 * -3 needs no brackets.
    Node result = BUnary();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(kMultiplicativeOps).Text);
        binary->Right.Set(BUnary());
        result = std::move(binary);
    }
    return result;
}

Node ACCESSParser::BUnary() {
    // Alternative 1 is an operand without a sign. Otherwise the sign's text is copied first, since
    // building the operand takes further tokens.
    if (TakeAlternative(2) == 1) return BPrimary();
    const std::string op = TakeOneOf(kUnaryOps).Text;
    Node operand = BUnary();
    return TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), std::move(operand), op);
}

void ACCESSParser::RPrimary(L& l) {
    const KindSets& s = Sets();
    // The place in this list is the number BPrimary switches on, so a new alternative changes the
    // numbers and the count of 9 there. An opening bracket starts both 0, an expression, and 4, a
    // sub-query, and a name may start both 2, a column, and 3, a call; one token of lookahead
    // cannot separate these, only what follows.
    Alternatives(l, {{acLParen,
                      [this](L& l) {
                          Expect(l, acLParen);
                          RCondition(l);
                          Expect(l, acRParen);
                      }},
                     {s.ConstantStart, [this](L& l) { ExpectOneOf(l, kConstants); }},
                     {s.ColumnStart, [this](L& l) { RColumnReference(l); }},
                     {s.FunctionStart, [this](L& l) { RFunctionCall(l); }},
                     {acLParen,
                      [this](L& l) {
                          Expect(l, acLParen);
                          RSubSelectStatement(l);
                          Expect(l, acRParen);
                      }},
                     {acEXISTS,
                      [this](L& l) {
                          Expect(l, acEXISTS);
                          Expect(l, acLParen);
                          RSubSelectStatement(l);
                          Expect(l, acRParen);
                      }},
                     TW_TOKEN_ALT(acQuestionParameter),
                     TW_TOKEN_ALT(acColonParameter),
                     TW_TOKEN_ALT(acAtParameter)});
}

Node ACCESSParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    const int alt = TakeAlternative(9);
    switch (alt) {
        case 0: {
            TakeToken(acLParen);
            Node inner = BCondition();
            TakeToken(acRParen);
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: return BConstant();
        case 2: {
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(BColumnReference());
            return e;
        }
        case 3: return BFunctionCall();
        case 4: {
            TakeToken(acLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubSelectStatement());
            TakeToken(acRParen);
            return e;
        }
        case 5: {
            TakeToken(acEXISTS);
            TakeToken(acLParen);
            auto e = Make<TSQLExpressionExists>(c);
            e->SubQuery.Set(BSubSelectStatement());
            TakeToken(acRParen);
            return e;
        }
        default: {
            // Alternatives 6, 7 and 8 are the parameter forms, so alt - 6 runs from 0 to 2, and
            // this array has to keep the order of RPrimary. The token is then split after its
            // first character: @id gives the prefix @ and the name id, while a lone ? leaves Name
            // unset.
            static const int kinds[] = {acQuestionParameter, acColonParameter, acAtParameter};
            const TvtToken& t = TakeToken(kinds[alt - 6]);
            auto p = Make<TSQLExpressionParameter>(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, t.Text.substr(0, 1)));
            // A bracketed name keeps its brackets.
            if (t.Text.size() > 1) p->Name.Set(TastToken::CreateWithText(c, t.Text.substr(1)));
            return p;
        }
    }
}

Node ACCESSParser::BConstant() {
    auto k = Make<TSQLExpressionConstant>(GetContext());
    const TvtToken& t = TakeOneOf(kConstants);
    // The word constants get a fixed spelling here; strings, dates and numbers keep the text of
    // the token.
    switch (t.Kind) {
        case acNULL: k->AddKeyword("Null"); break;
        case acYES: k->AddKeyword("Yes"); break;
        case acNO: k->AddKeyword("No"); break;
        case acTRUE: k->AddKeyword("True"); break;
        case acFALSE: k->AddKeyword("False"); break;
        case acString: k->Add(TastToken::CreateWithText<TastTokenString>(GetContext(), t.Text)); break;
        // A date keeps its '#' delimiters.
        case acDateLiteral: k->AddString(t.Text); break;
        default: k->AddNumber(t.Text); break;
    }
    return k;
}

// ( BuiltinFunctionName | QualifiedFunctionName ) '(' ( '*' | [ ALL | DISTINCT ] ArgumentList ) ')'
void ACCESSParser::RFunctionCall(L& l) {
    // Date, Left and Right alone are the keyword names; as one-part names of
    // their own they would only read the same text a second time.
    Alternatives(l, {{Sets().BuiltinFunction, [this](L& l) { ExpectOneOf(l, kBuiltinFunctions); }},
                     {Sets().PlainFunctionName, [this](L& l) { RQualifiedFunctionName(l); }},
                     {Sets().KeywordFunctionName, [this](L& l) {
                          // In Left(s, 2) the token after Left is an opening bracket, so this
                          // alternative is closed and only the built-in one reads the call.
                          // Left.f(1) passes the check and is read as a qualified name.
                          Lookahead2NotInSet(l, kOpening);
                          RQualifiedFunctionName(l);
                      }}});
    Expect(l, acLParen);
    // ALL or DISTINCT first is the modifier; a column so named only where the
    // modifier cannot be read, so Count(Distinct) is Count with DISTINCT.
    Alternatives(l, {TW_TOKEN_ALT(acStar),
                     {Sets().Quantifier,
                      [this](L& l) {
                          ExpectOneOf(l, kQuantifiers);
                          RArgumentList(l);
                      }},
                     {Sets().PlainArgumentStart, [this](L& l) { RArgumentList(l); }},
                     {Sets().Quantifier, [this](L& l) {
                          // Sum(All * 2) is read here: an argument cannot begin with '*', so All
                          // is not the modifier but a column. If the word is directly followed by
                          // the closing bracket, this check leaves the modifier as the only
                          // reading.
                          Lookahead2NotInSet(l, kClosing);
                          RArgumentList(l);
                      }}});
    Expect(l, acRParen);
}

Node ACCESSParser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name;
    // Only alternative 0 is a built-in name. The other two were both read by
    // RQualifiedFunctionName, so one branch builds them.
    if (TakeAlternative(3) == 0) {
        const TvtToken& t = TakeOneOf(kBuiltinFunctions);
        name = Make<TSQLQualifiedName>(c);
        for (int i = 0; i < kBuiltinFunctions.Count(); ++i)
            if (kBuiltinFunctions[i] == t.Kind) name->AddBuiltin(kBuiltinFunctionNames[i]);
    } else {
        name = BQualifiedFunctionName();
    }
    TakeToken(acLParen);
    const int form = TakeAlternative(4);
    // The '*' form gets no argument list at all, which keeps Count(*) distinct from Count() with
    // its empty list.
    if (form == 0) {
        TakeToken(acStar);
        TakeToken(acRParen);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    TvtCallQuantifier quantifier = TvtCallQuantifier::None;
    // Only form 1 has a modifier token to take; forms 2 and 3 are both a bare argument list. The
    // list after a modifier may be empty, as in Count(Distinct).
    if (form == 1)
        quantifier = TakeOneOf(kQuantifiers).Kind == acDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
    std::unique_ptr<TSQLExpressionsList> args = BArgumentList();
    TakeToken(acRParen);
    return MakeCallExpression(c, std::move(name), quantifier, std::move(args));
}

// [ Expression { ',' Expression } ]
void ACCESSParser::RArgumentList(L& l) {
    // Taking nothing is valid, and the closing bracket is left to the caller, so function calls
    // and table functions can share the rule.
    Option(l, Sets().ExpressionStart, [this](L& l) { RExpressionList(l); });
}

// Empty when nothing stands between the brackets: never nil, so an aggregate
// without arguments is not written as (*).
std::unique_ptr<TSQLExpressionsList> ACCESSParser::BArgumentList() {
    if (TakeOption()) return BExpressionList();
    return Make<TSQLExpressionsList>(GetContext());
}

// ---- conditions: Expression is the OR level, TvtStandardParser's condition

// PredicateTail | AdditiveExpression [ PredicateTail ]; the first only while
// conditions may lack their left operand (a criteria cell).
void ACCESSParser::RPredicate(L& l) {
    // The first alternative is closed by its lookahead and not left out, so BPredicate can rely on
    // 0 for a missing operand and 1 for a present one in both modes.
    Alternatives(l, {{FullExpressions ? Sets().None : Sets().TailStart, [this](L& l) { RPredicateTail(l); }},
                     {Sets().UnaryStart, [this](L& l) {
                          RAdditive(l);
                          Option(l, Sets().TailStart, [this](L& l) { RPredicateTail(l); });
                      }}});
}

void ACCESSParser::RPredicateTail(L& l) {
    // The alternatives below hold this lambda by reference, so it has to live until Alternatives
    // returns. The option records an answer with or without a NOT, and negated() in BPredicateTail
    // has to fetch it in both cases.
    const auto negation = [this](L& l) { Option(l, acNOT, [this](L& l) { Expect(l, acNOT); }); };
    Alternatives(l, {{Sets().ComparisonOp,
                      [this](L& l) {
                          // The right side is a whole predicate: a = b = c is a = (b = c).
                          ExpectOneOf(l, kComparisonOps);
                          RPredicate(l);
                      }},
                     {acIS,
                      [this, &negation](L& l) {
                          Expect(l, acIS);
                          negation(l);
                          Expect(l, acNULL);
                      }},
                     {{acNOT, acLIKE},
                      [this, &negation](L& l) {
                          // NOT may open this alternative as well as those for BETWEEN and IN, so
                          // the lookahead admits all three and the keyword after NOT decides.
                          negation(l);
                          Expect(l, acLIKE);
                          RAdditive(l);
                          Option(l, acESCAPE, [this](L& l) {
                              Expect(l, acESCAPE);
                              RAdditive(l);
                          });
                      }},
                     {{acNOT, acBETWEEN},
                      [this, &negation](L& l) {
                          negation(l);
                          Expect(l, acBETWEEN);
                          // The bounds are additive expressions, not conditions, so that they
                          // cannot swallow an AND. In a BETWEEN 1 AND 5 AND b = 2 the first AND
                          // separates the bounds, and the second is left for the condition around
                          // the predicate.
                          RAdditive(l);
                          Expect(l, acAND);
                          RAdditive(l);
                      }},
                     {{acNOT, acIN}, [this, &negation](L& l) {
                          negation(l);
                          Expect(l, acIN);
                          Expect(l, acLParen);
                          // An opening bracket is in both sets, so for IN ((1), 2) both readings
                          // are tried and what stands inside tells a list from a sub-query.
                          Alternatives(l, {{Sets().QueryStart, [this](L& l) { RSubSelectStatement(l); }},
                                           {Sets().ExpressionStart, [this](L& l) { RExpressionList(l); }}});
                          Expect(l, acRParen);
                      }}});
}

Node ACCESSParser::BPredicate() {
    // The null operand stands for a condition that begins with its operator, such as > 5.
    // BPredicateTail passes it on as it is, so the left side of the resulting node can be empty.
    if (TakeAlternative(2) == 0) return BPredicateTail(nullptr);
    Node operand = BAdditive();
    if (TakeOption()) return BPredicateTail(std::move(operand));
    return operand;
}

Node ACCESSParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    // Has to be called just where the recogniser read the optional NOT: after IS, but before LIKE,
    // BETWEEN and IN. Called elsewhere, it would fetch the answer to another choice or find
    // another token.
    const auto negated = [this] {
        if (!TakeOption()) return false;
        TakeToken(acNOT);
        return true;
    };
    switch (TakeAlternative(5)) {
        case 0: {
            // The operator is taken first because BPredicate below takes the tokens after it. That
            // call may come back here for a further comparison, so comparisons nest on the right,
            // unlike the arithmetic levels.
            auto op = TSQLOperator::CreateWithText(c, TakeOneOf(kComparisonOps).Text);
            auto bin = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
            bin->Right.Set(BPredicate());
            return bin;
        }
        case 1: {
            TakeToken(acIS);
            auto test = Make<TSQLExpressionIsNull>(c);
            test->Operand.Set(std::move(operand));
            test->Negated = negated();
            TakeToken(acNULL);
            return test;
        }
        case 2: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            like->Negated = negated();
            TakeToken(acLIKE);
            like->Keyword = "Like";
            like->Pattern.Set(BAdditive());
            // Without ESCAPE the Escape part stays unset.
            if (TakeOption()) {
                TakeToken(acESCAPE);
                like->Escape.Set(BAdditive());
            }
            return like;
        }
        case 3: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            between->Negated = negated();
            TakeToken(acBETWEEN);
            between->Low.Set(BAdditive());
            TakeToken(acAND);
            between->High.Set(BAdditive());
            return between;
        }
        default: {
            // NOT is read before it is known whether a sub-query or a set follows, so the answer
            // waits here until one of the two nodes exists.
            const bool isNot = negated();
            TakeToken(acIN);
            TakeToken(acLParen);
            Node result;
            if (TakeAlternative(2) == 0) {
                auto in = Make<TSQLExpressionInSubQuery>(c);
                in->Operand.Set(std::move(operand));
                in->SubQuery.Set(BSubSelectStatement());
                in->Negated = isNot;
                result = std::move(in);
            } else {
                auto in = Make<TSQLExpressionInSet>(c);
                in->Operand.Set(std::move(operand));
                in->Values.Set(BExpressionList());
                in->Negated = isNot;
                result = std::move(in);
            }
            TakeToken(acRParen);
            return result;
        }
    }
}

// ---- SELECT statements

// QueryExpression [ ORDER BY ... ] [ ';' ]
void ACCESSParser::RSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, acORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, acSemicolon, [this](L& l) { Expect(l, acSemicolon); });
}

Node ACCESSParser::BStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BQueryExpression(*st);
    // ORDER BY comes after the whole query expression and is kept on the statement, so it applies
    // to the combined result and not to one SELECT of it.
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    // The semicolon is taken but leaves nothing in the tree.
    if (TakeOption()) TakeToken(acSemicolon);
    return st;
}

void ACCESSParser::ROrderByClause(L& l) { RValueOrderBy(l); }
std::unique_ptr<TSQLOrderByClause> ACCESSParser::BOrderByClause() { return BValueOrderBy(); }

// SELECT [ ALL | DISTINCT | DISTINCTROW ] [ TOP Expression [ PERCENT ] ] SelectList
// [ INTO name ] [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
void ACCESSParser::RQuerySpecification(L& l) {
    Expect(l, acSELECT);
    // The order gives the numbers 0 to 3 that BQuerySpecification switches on. For 0, no mode
    // word, SelectMode stays unset.
    Alternatives(l, {TW_NOTHING_ALT, TW_TOKEN_ALT(acALL), TW_TOKEN_ALT(acDISTINCT), TW_TOKEN_ALT(acDISTINCTROW)});
    Option(l, acTOP, [this](L& l) {
        Expect(l, acTOP);
        RCondition(l);
        Alternatives(l, {TW_NOTHING_ALT, TW_TOKEN_ALT(acPERCENT)});
    });
    RSelectItems(l);
    // With DenyInto set, the empty lookahead keeps INTO from being read here, and "nothing" still
    // has the number 1. The target is read as a function name is, so it may have any number of
    // parts, joined by '.' or '!'.
    Alternatives(l, {{DenyInto ? TvtFirst(Sets().None) : TvtFirst(acINTO),
                      [this](L& l) {
                          Expect(l, acINTO);
                          RQualifiedFunctionName(l);
                      }},
                     TW_NOTHING_ALT});
    Option(l, acFROM, [this](L& l) {
        Expect(l, acFROM);
        // FROM may stand without a source. BQuerySpecification then still sets a From clause, with
        // no source added to it.
        Option(l, Sets().SourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, acWHERE, [this](L& l) {
        Expect(l, acWHERE);
        RCondition(l);
    });
    Option(l, acGROUP, [this](L& l) { RGroupByClause(l); });
    // Independent of the GROUP BY option above, so HAVING is accepted without it.
    Option(l, acHAVING, [this](L& l) {
        Expect(l, acHAVING);
        RCondition(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> ACCESSParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    // Receives TOP and INTO. If it is nullptr both are still read in full, which keeps the replay
    // in step, but they are not stored.
    auto* ext = ExtenderOf<TAccessSubQuerySelectExpressionExtender>(*q);
    TakeToken(acSELECT);
    switch (TakeAlternative(4)) {
        case 1:
            TakeToken(acALL);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 2:
            TakeToken(acDISTINCT);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        case 3:
            TakeToken(acDISTINCTROW);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinctRow>(c));
            break;
        default: break;
    }
    if (TakeOption()) {
        TakeToken(acTOP);
        // The count is built first and held back, because the PERCENT after it decides the class
        // of the node: TOP 10 makes a TSQLSubQueryTopRows, TOP 10 PERCENT a
        // TSQLSubQueryTopPercent, each with 10 as its Count.
        Node count = BCondition();
        std::unique_ptr<TSQLSubQueryTopRows> top;
        if (TakeAlternative(2) == 1) {
            TakeToken(acPERCENT);
            top = Make<TSQLSubQueryTopPercent>(c);
        } else {
            top = Make<TSQLSubQueryTopRows>(c);
        }
        top->Count.Set(std::move(count));
        if (ext) ext->TopPart.Set(std::move(top));
    }
    // Ownership moves from the general node pointer to one of the exact type. The static_cast
    // checks nothing at run time, so it relies on BSelectItems making a TSQLSelectItems; the GROUP
    // BY list below is handled the same way.
    q->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectItems().release())));
    // Here 0 means that INTO is present, the reverse of the select mode, since RQuerySpecification
    // lists "nothing" last.
    if (TakeAlternative(2) == 0) {
        TakeToken(acINTO);
        auto into = BQualifiedFunctionName();
        if (ext) ext->IntoTarget.Set(std::move(into));
    }
    if (TakeOption()) {
        auto from = Make<TSQLFromClause>(c);
        TakeToken(acFROM);
        if (TakeOption()) BTableReference(*from);
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(acWHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByClause().release())));
    if (TakeOption()) {
        TakeToken(acHAVING);
        q->Having.Set(BCondition());
    }
    return q;
}

// '*' | QualifiedName '.*' | Expression [ AS Alias ]: an alias needs AS.
void ACCESSParser::RSelectItem(L& l) {
    Alternatives(l, {TW_TOKEN_ALT(acStar),
                     {Sets().IdentifierStart,
                      [this](L& l) {
                          // The ".*" is one token, acDotStar, and not the acDot that a qualifier
                          // needs after it. In s.t.* the name therefore takes s as qualifier, ends
                          // with t and leaves the star to the next call.
                          RQualifiedName(l);
                          Expect(l, acDotStar);
                      }},
                     {Sets().ExpressionStart, [this](L& l) {
                          RCondition(l);
                          Option(l, acAS, [this](L& l) {
                              Expect(l, acAS);
                              RAlias(l);
                          });
                      }}});
}

Node ACCESSParser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(acStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BQualifiedName());
            TakeToken(acDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BCondition());
            if (TakeOption()) {
                TakeToken(acAS);
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                // Constant because RSelectItem accepts an alias only after AS.
                alias->AsWritten = 1;
                alias->Name.Set(BAlias());
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// Besides a name, a string literal can be an alias; BAlias keeps it as a string token and not as
// an identifier.
void ACCESSParser::RAlias(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, TW_TOKEN_ALT(acString)});
}

Node ACCESSParser::BAlias() {
    if (TakeAlternative(2) == 0) return BuildIdentifier();
    return TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(acString).Text);
}

// [ [ [ Identifier '.' ] Identifier '.' ] Identifier '.' ] Identifier
void ACCESSParser::RQualifiedName(L& l) {
    // Only '.' joins the parts here, whereas a column reference also takes '!'. The lambda is the
    // whole body of the innermost option and the closing step of the two around it.
    const auto part = [this](L& l) {
        RecognizeIdentifier(l);
        Expect(l, acDot);
    };
    // For a.b.c the outer two options are taken and the innermost is not: the middle one reads a,
    // the outer one b, and the identifier after them c. With all three taken the name has four
    // parts, the most it can have.
    Option(l, Sets().IdentifierStart, [this, &part](L& l) {
        Option(l, Sets().IdentifierStart, [this, &part](L& l) {
            Option(l, Sets().IdentifierStart, part);
            part(l);
        });
        part(l);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLDatabaseObject> ACCESSParser::BQualifiedName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    // Parts are added from left to right, because the innermost option is replayed before the
    // levels around it add theirs.
    const auto part = [&] {
        name->AddPart(BuildIdentifier());
        TakeToken(acDot);
    };
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) part();
            part();
        }
        part();
    }
    name->AddPart(BuildIdentifier());
    return name;
}

// '(' ( TableReference ')' | SubSelectStatement ')' ObjectAlias )
// | QualifiedName '(' ArgumentList ')' [ ObjectAlias ] | QualifiedName [ ObjectAlias ]
void ACCESSParser::RTableSource(L& l) {
    // Derived tables came with Jet 4; their alias is not optional.
    const bool derived = VersionNumber > 3;
    // The second and third alternatives have the same lookahead; the opening bracket after the
    // name makes it a function. BTableSource switches on the places in this list.
    Alternatives(l, {{acLParen,
                      [this, derived](L& l) {
                          Expect(l, acLParen);
                          // Up to VersionNumber 3 the second choice has an empty lookahead, so a
                          // bracket can hold only a table reference. Above that both are open for
                          // a further opening bracket, which may begin a nested source or a query.
                          Alternatives(l, {{Sets().SourceStart,
                                            [this](L& l) {
                                                RTableReference(l);
                                                Expect(l, acRParen);
                                            }},
                                           {derived ? Sets().QueryStart : Sets().None, [this](L& l) {
                                                RSubSelectStatement(l);
                                                Expect(l, acRParen);
                                                RObjectAlias(l);
                                            }}});
                      }},
                     {Sets().IdentifierStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          Expect(l, acLParen);
                          RArgumentList(l);
                          Expect(l, acRParen);
                          ROptionalAlias(l);
                      }},
                     {Sets().IdentifierStart, [this](L& l) {
                          RQualifiedName(l);
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> ACCESSParser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            TakeToken(acLParen);
            if (TakeAlternative(2) == 0) {
                auto group = Make<TSQLFromGroup>(c);
                // Filled by the same method that fills a FROM clause, so a bracketed table
                // reference becomes one source that holds others.
                BTableReference(*group);
                TakeToken(acRParen);
                return group;
            }
            auto q = Make<TSQLFromQuery>(c);
            q->Statement.Set(BSubSelectStatement());
            TakeToken(acRParen);
            // The alias stands after the closing bracket, so it can be built only once that token
            // is taken. It is not asked for as an option, as RObjectAlias has no "nothing" choice
            // around it in RTableSource.
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BQualifiedName());
            TakeToken(acLParen);
            // Set even for empty brackets, where it is a list without items; this keeps f() apart
            // from the plain name f, which becomes a TSQLFromObject.
            f->Arguments.Set(BArgumentList());
            TakeToken(acRParen);
            BOptionalAlias(*f);
            return f;
        }
        default: {
            auto o = Make<TSQLFromObject>(c);
            o->SetName(BQualifiedName());
            BOptionalAlias(*o);
            return o;
        }
    }
}
