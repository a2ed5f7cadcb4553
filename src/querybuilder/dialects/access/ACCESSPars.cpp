#include "querybuilder/dialects/access/ACCESSPars.h"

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
const char* const kBuiltinFunctionNames[] = {"All",    "Asc",    "BNot",  "Date",   "Day",    "Distinct", "First",
                                             "Hour",   "Int",    "Last",  "Left",   "Minute", "Month",    "Not",
                                             "Right",  "Second", "Space", "String", "Time",   "Trim",     "Year"};
const TvtKinds kConstants{acInteger, acReal, acNULL, acString, acHexNumber, acYES, acNO, acTRUE, acFALSE, acDateLiteral};
const TvtKinds kAdditiveOps{acPlus, acMinus, acAmp};
const TvtKinds kMultiplicativeOps{acStar, acSlash, acBackslash, acCaret, acMOD};
const TvtKinds kUnaryOps{acMinus, acPlus};
const TvtKinds kComparisonOps{acEq, acNe, acLt, acLe, acGt, acGe};
const TvtKinds kSeparators{acDot, acBang};
const TvtKinds kQuantifiers{acALL, acDISTINCT};
const TvtKinds kOrderKinds{acASC, acDESC};
const TvtKinds kOuterSides{acLEFT, acRIGHT, acFULL};
// NOT before these is part of the predicate, not the logical operator.
const TvtKinds kNegatedTails{acLIKE, acBETWEEN, acIN};
const TvtKinds kOpening{acLParen};
const TvtKinds kClosing{acRParen};
const TvtKinds kJoin{acJOIN};

// The lookahead sets of the grammar, built once from its productions.
struct KindSets {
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
    TvtKindSet ObjectAliasStart;
    TvtKindSet JoinSide;         // LEFT, RIGHT: an alias or a join kind
    TvtKindSet PlainAliasStart;  // an alias start but those
    TvtKindSet SourceStart;
    TvtKindSet JoinStart;
    TvtKindSet JoinKindStart;
    TvtKindSet JoinedTableStart;
    TvtKindSet OuterSide;
    TvtKindSet OrderKind;

    KindSets() {
        IdentifierStart = {acIdentifier, acBracketedIdentifier, acAVG,  acMIN,  acMAX,   acSUM,  acCOUNT, acSTDEV,
                           acSTDEVP,     acVAR,                 acVARP, acDATE, acLEFT,  acRIGHT, acCHAR, acNCHAR};
        // A name, END-EXEC or any keyword but eleven.
        ColumnName = {acIdentifier, acBracketedIdentifier, acEND_EXEC};
        for (const KeywordEntry& k : Keywords) ColumnName.Add(k.Kind);
        for (int k : {acIN, acININDEX, acOFOLEOBJECT, acONONLY, acORORDER, acYES, acORDER, acDISTINCTROW, acON, acOR,
                      acMOD})
            ColumnName.Remove(k);
        SingleColumnName = ColumnName;
        for (int k : {acNULL, acTRUE, acFALSE, acNO}) SingleColumnName.Remove(k);
        ColumnStart = SingleColumnName;
        ColumnStart.Add(IdentifierStart);
        for (int i = 0; i < kConstants.Count(); ++i) ConstantStart.Add(kConstants[i]);
        for (int i = 0; i < kBuiltinFunctions.Count(); ++i) BuiltinFunction.Add(kBuiltinFunctions[i]);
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
        LoosePredicateStart.Add(TailStart);
        ExpressionStart = LoosePredicateStart;
        PlainArgumentStart = ExpressionStart;
        PlainArgumentStart.Add(acRParen).Remove(acALL).Remove(acDISTINCT);
        Quantifier = {acALL, acDISTINCT};
        QueryStart = {acSELECT, acLParen};
        SelectItemStart = ExpressionStart;
        SelectItemStart.Add(acStar);
        ObjectAliasStart = IdentifierStart;
        ObjectAliasStart.Add(acAS);
        JoinSide = {acLEFT, acRIGHT};
        PlainAliasStart = ObjectAliasStart;
        PlainAliasStart.Remove(acLEFT).Remove(acRIGHT);
        SourceStart = IdentifierStart;
        SourceStart.Add(acLParen);
        JoinStart = {acComma, acCROSS, acJOIN, acINNER, acLEFT, acRIGHT, acFULL};
        JoinKindStart = {acINNER, acLEFT, acRIGHT, acFULL};
        JoinedTableStart = JoinKindStart;
        JoinedTableStart.Add(acJOIN);
        OuterSide = {acLEFT, acRIGHT, acFULL};
        OrderKind = {acASC, acDESC};
    }
};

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
    return dynamic_cast<T*>(node.GetExtender());
}

}  // namespace

#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}
#define TW_NOTHING_ALT {TvtFirst::Any(), [](L&) {}}

// ---- entries

void ACCESSParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildSelectStatement() { return BStatement(); }
void ACCESSParser::RecognizeQualifiedName(L& l) { RQualifiedName(l); }
std::unique_ptr<TSQLQualifiedName> ACCESSParser::BuildQualifiedName() { return BQualifiedName(); }
void ACCESSParser::RecognizeExpression(L& l) { RExpression(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildExpression() { return BExpression(); }
void ACCESSParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildSelectItem() { return BSelectItem(); }
// A condition is an Expression: WHERE, HAVING and ON take the whole ladder.
void ACCESSParser::RecognizeCondition(L& l) { RExpression(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildCondition() { return BExpression(); }
void ACCESSParser::RecognizeFromSource(L& l) { RTableSource(l); }
std::unique_ptr<TastNode> ACCESSParser::BuildFromSource() { return BTableSource(); }

// ---- names

void ACCESSParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

std::unique_ptr<TastTokenIdentifier> ACCESSParser::BuildIdentifier() {
    return BIdentifierToken(TakeTokenInSet(Sets().IdentifierStart));
}

// A bracketed name is unquoted and keeps its case; any other is as typed.
std::unique_ptr<TastTokenIdentifier> ACCESSParser::BIdentifierToken(const TvtToken& t) {
    if (t.Kind == acBracketedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "[", "]"));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// Identifier ( '.' | '!' ): a qualifier of a column or function name.
void ACCESSParser::RQualifierPart(L& l) {
    RecognizeIdentifier(l);
    ExpectOneOf(l, kSeparators);
}

void ACCESSParser::BQualifierPartInto(TSQLQualifiedName& name) {
    name.AddPart(BuildIdentifier());
    TakeOneOf(kSeparators);
}

// [ [ [ [ Identifier Sep ] Identifier Sep ] Identifier Sep ] Identifier Sep ] ColumnName,
// read as the qualified form (one to four qualifiers) or a name alone. The
// last part may be almost any keyword (t.Select, Exists alone); Null, True,
// False and No alone are the constants, so that reading is not followed.
void ACCESSParser::RColumnReference(L& l) {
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
    if (TakeAlternative(2) == 1) {
        col->AddPart(BIdentifierToken(TakeTokenInSet(Sets().SingleColumnName)));
        return col;
    }
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) BQualifierPartInto(*col);
            BQualifierPartInto(*col);
        }
        BQualifierPartInto(*col);
    }
    BQualifierPartInto(*col);
    col->AddPart(BIdentifierToken(TakeTokenInSet(Sets().ColumnName)));
    return col;
}

// { Identifier Sep } Identifier
void ACCESSParser::RQualifiedFunctionName(L& l) {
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

void ACCESSParser::RUnary(L& l) {
    Alternatives(l, {{Sets().UnaryOp,
                      [this](L& l) {
                          ExpectOneOf(l, kUnaryOps);
                          RUnary(l);
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node ACCESSParser::BAdditive() {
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
    if (TakeAlternative(2) == 1) return BPrimary();
    const std::string op = TakeOneOf(kUnaryOps).Text;
    Node operand = BUnary();
    return TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), std::move(operand), op);
}

void ACCESSParser::RPrimary(L& l) {
    const KindSets& s = Sets();
    Alternatives(l, {{acLParen,
                      [this](L& l) {
                          Expect(l, acLParen);
                          RExpression(l);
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
            Node inner = BExpression();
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
                          Lookahead2NotInSet(l, kClosing);
                          RArgumentList(l);
                      }}});
    Expect(l, acRParen);
}

Node ACCESSParser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name;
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
    if (form == 0) {
        TakeToken(acStar);
        TakeToken(acRParen);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    TvtCallQuantifier quantifier = TvtCallQuantifier::None;
    if (form == 1)
        quantifier = TakeOneOf(kQuantifiers).Kind == acDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
    std::unique_ptr<TSQLExpressionsList> args = BArgumentList();
    TakeToken(acRParen);
    return MakeCallExpression(c, std::move(name), quantifier, std::move(args));
}

// [ Expression { ',' Expression } ]
void ACCESSParser::RArgumentList(L& l) {
    Option(l, Sets().ExpressionStart, [this](L& l) { RExpressionList(l); });
}

// Empty when nothing stands between the brackets: never nil, so an aggregate
// without arguments is not written as (*).
std::unique_ptr<TSQLExpressionsList> ACCESSParser::BArgumentList() {
    if (TakeOption()) return BExpressionList();
    return Make<TSQLExpressionsList>(GetContext());
}

// ---- conditions: Expression is the OR level

void ACCESSParser::RExpression(L& l) {
    RAnd(l);
    Loop(l, acOR, [this](L& l) {
        Expect(l, acOR);
        RAnd(l);
    });
}

void ACCESSParser::RAnd(L& l) {
    RNot(l);
    Loop(l, acAND, [this](L& l) {
        Expect(l, acAND);
        RNot(l);
    });
}

void ACCESSParser::RNot(L& l) {
    const TvtKindSet& start = FullExpressions ? Sets().UnaryStart : Sets().LoosePredicateStart;
    Alternatives(l, {{acNOT,
                      [this](L& l) {
                          // NOT LIKE, NOT BETWEEN and NOT IN are predicate tails.
                          Lookahead2NotInSet(l, kNegatedTails);
                          Expect(l, acNOT);
                          RNot(l);
                      }},
                     {start, [this](L& l) { RPredicate(l); }}});
}

// PredicateTail | AdditiveExpression [ PredicateTail ]; the first only while
// conditions may lack their left operand (a criteria cell).
void ACCESSParser::RPredicate(L& l) {
    Alternatives(l, {{FullExpressions ? Sets().None : Sets().TailStart, [this](L& l) { RPredicateTail(l); }},
                     {Sets().UnaryStart, [this](L& l) {
                          RAdditive(l);
                          Option(l, Sets().TailStart, [this](L& l) { RPredicateTail(l); });
                      }}});
}

void ACCESSParser::RPredicateTail(L& l) {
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
                          RAdditive(l);
                          Expect(l, acAND);
                          RAdditive(l);
                      }},
                     {{acNOT, acIN}, [this, &negation](L& l) {
                          negation(l);
                          Expect(l, acIN);
                          Expect(l, acLParen);
                          Alternatives(l, {{Sets().QueryStart, [this](L& l) { RSubSelectStatement(l); }},
                                           {Sets().ExpressionStart, [this](L& l) { RExpressionList(l); }}});
                          Expect(l, acRParen);
                      }}});
}

void ACCESSParser::RExpressionList(L& l) {
    RExpression(l);
    Loop(l, acComma, [this](L& l) {
        Expect(l, acComma);
        RExpression(l);
    });
}

std::unique_ptr<TSQLExpressionsList> ACCESSParser::BExpressionList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BExpression());
    while (LoopAgain()) {
        TakeToken(acComma);
        list->Add(BExpression());
    }
    return list;
}

Node ACCESSParser::BExpression() {
    std::vector<Node> operands;
    operands.push_back(BAnd());
    while (LoopAgain()) {
        TakeToken(acOR);
        operands.push_back(BAnd());
    }
    return MakeLogicalChain<TSQLExpressionOr>(GetContext(), std::move(operands));
}

Node ACCESSParser::BAnd() {
    std::vector<Node> operands;
    operands.push_back(BNot());
    while (LoopAgain()) {
        TakeToken(acAND);
        operands.push_back(BNot());
    }
    return MakeLogicalChain<TSQLExpressionAnd>(GetContext(), std::move(operands));
}

Node ACCESSParser::BNot() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(acNOT);
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), BNot());
}

Node ACCESSParser::BPredicate() {
    if (TakeAlternative(2) == 0) return BPredicateTail(nullptr);
    Node operand = BAdditive();
    if (TakeOption()) return BPredicateTail(std::move(operand));
    return operand;
}

Node ACCESSParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    const auto negated = [this] {
        if (!TakeOption()) return false;
        TakeToken(acNOT);
        return true;
    };
    switch (TakeAlternative(5)) {
        case 0: {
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
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    if (TakeOption()) TakeToken(acSemicolon);
    return st;
}

// QueryTerm { UNION [ ALL ] QueryTerm }
void ACCESSParser::RQueryExpression(L& l) {
    RQueryTerm(l);
    Loop(l, acUNION, [this](L& l) {
        Expect(l, acUNION);
        Option(l, acALL, [this](L& l) { Expect(l, acALL); });
        RQueryTerm(l);
    });
}

void ACCESSParser::BQueryExpression(TSQLSubQueryExpressions& chain) {
    chain.AddMember(BQueryTerm());
    while (LoopAgain()) {
        // The operator as typed.
        const std::string op = TakeToken(acUNION).Text;
        const bool all = TakeOption();
        if (all) TakeToken(acALL);
        auto term = BQueryTerm();
        term->SetOperator = op;
        term->All = all;
        chain.AddMember(std::move(term));
    }
}

void ACCESSParser::RQueryTerm(L& l) {
    Alternatives(l, {{acSELECT, [this](L& l) { RQuerySpecification(l); }},
                     {acLParen, [this](L& l) {
                          Expect(l, acLParen);
                          RQueryExpression(l);
                          Expect(l, acRParen);
                      }}});
}

std::unique_ptr<TSQLSubQueryExpression> ACCESSParser::BQueryTerm() {
    if (TakeAlternative(2) == 0) return BQuerySpecification();
    TakeToken(acLParen);
    auto group = Make<TSQLSubQueryExpressions>(GetContext());
    BQueryExpression(*group);
    TakeToken(acRParen);
    return group;
}

// The body of sub-queries, IN and EXISTS, and derived tables.
void ACCESSParser::RSubSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, acORDER, [this](L& l) { ROrderByClause(l); });
}

std::unique_ptr<TSQLSubSelectStatement> ACCESSParser::BSubSelectStatement() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    return st;
}

// ORDER BY Expression [ ASC | DESC ] { ',' ... }
void ACCESSParser::ROrderByClause(L& l) {
    Expect(l, acORDER);
    Expect(l, acBY);
    const auto item = [this](L& l) {
        RExpression(l);
        Option(l, Sets().OrderKind, [this](L& l) { ExpectOneOf(l, kOrderKinds); });
    };
    item(l);
    Loop(l, acComma, [this, &item](L& l) {
        Expect(l, acComma);
        item(l);
    });
}

std::unique_ptr<TSQLOrderByClause> ACCESSParser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(acORDER);
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(first ? acBY : acComma);
        Node expr = BExpression();
        // An explicit ASC is the default and is not kept.
        const bool descending = TakeOption() && TakeOneOf(kOrderKinds).Kind == acDESC;
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending));
    }
    return order;
}

// SELECT [ ALL | DISTINCT | DISTINCTROW ] [ TOP Expression [ PERCENT ] ] SelectList
// [ INTO name ] [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
void ACCESSParser::RQuerySpecification(L& l) {
    Expect(l, acSELECT);
    Alternatives(l, {TW_NOTHING_ALT, TW_TOKEN_ALT(acALL), TW_TOKEN_ALT(acDISTINCT), TW_TOKEN_ALT(acDISTINCTROW)});
    Option(l, acTOP, [this](L& l) {
        Expect(l, acTOP);
        RExpression(l);
        Alternatives(l, {TW_NOTHING_ALT, TW_TOKEN_ALT(acPERCENT)});
    });
    RSelectList(l);
    Alternatives(l, {{DenyInto ? TvtFirst(Sets().None) : TvtFirst(acINTO),
                      [this](L& l) {
                          Expect(l, acINTO);
                          RQualifiedFunctionName(l);
                      }},
                     TW_NOTHING_ALT});
    Option(l, acFROM, [this](L& l) {
        Expect(l, acFROM);
        Option(l, Sets().SourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, acWHERE, [this](L& l) {
        Expect(l, acWHERE);
        RExpression(l);
    });
    Option(l, acGROUP, [this](L& l) { RGroupByClause(l); });
    Option(l, acHAVING, [this](L& l) {
        Expect(l, acHAVING);
        RExpression(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> ACCESSParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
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
        Node count = BExpression();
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
    q->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectList().release())));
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
        q->Where.Set(BExpression());
    }
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByClause().release())));
    if (TakeOption()) {
        TakeToken(acHAVING);
        q->Having.Set(BExpression());
    }
    return q;
}

void ACCESSParser::RGroupByClause(L& l) {
    Expect(l, acGROUP);
    Expect(l, acBY);
    RExpressionList(l);
}

Node ACCESSParser::BGroupByClause() {
    auto group = Make<TSQLGroupByList>(GetContext());
    TakeToken(acGROUP);
    TakeToken(acBY);
    group->Add(BExpression());
    while (LoopAgain()) {
        TakeToken(acComma);
        group->Add(BExpression());
    }
    return group;
}

// [ SelectItem { ',' SelectItem } ]: SELECT FROM t has an empty list.
void ACCESSParser::RSelectList(L& l) {
    Option(l, Sets().SelectItemStart, [this](L& l) {
        RSelectItem(l);
        Loop(l, acComma, [this](L& l) {
            Expect(l, acComma);
            RSelectItem(l);
        });
    });
}

Node ACCESSParser::BSelectList() {
    auto items = Make<TSQLSelectItems>(GetContext());
    if (!TakeOption()) return items;
    items->TastNodeWithList::Add(BSelectItem());
    while (LoopAgain()) {
        TakeToken(acComma);
        items->TastNodeWithList::Add(BSelectItem());
    }
    return items;
}

// '*' | QualifiedName '.*' | Expression [ AS Alias ]: an alias needs AS.
void ACCESSParser::RSelectItem(L& l) {
    Alternatives(l, {TW_TOKEN_ALT(acStar),
                     {Sets().IdentifierStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          Expect(l, acDotStar);
                      }},
                     {Sets().ExpressionStart, [this](L& l) {
                          RExpression(l);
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
            item->Expression.Set(BExpression());
            if (TakeOption()) {
                TakeToken(acAS);
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                alias->AsWritten = 1;
                alias->Name.Set(BAlias());
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

void ACCESSParser::RAlias(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, TW_TOKEN_ALT(acString)});
}

Node ACCESSParser::BAlias() {
    if (TakeAlternative(2) == 0) return BuildIdentifier();
    return TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(acString).Text);
}

// [ [ [ Identifier '.' ] Identifier '.' ] Identifier '.' ] Identifier
void ACCESSParser::RQualifiedName(L& l) {
    const auto part = [this](L& l) {
        RecognizeIdentifier(l);
        Expect(l, acDot);
    };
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

void ACCESSParser::RTableReference(L& l) {
    RTableSource(l);
    Loop(l, Sets().JoinStart, [this](L& l) { RJoinedTable(l); });
}

void ACCESSParser::BTableReference(TSQLFromGroup& group) {
    group.Add(BTableSource());
    while (LoopAgain()) group.Add(BJoinedTable());
}

// '(' ( TableReference ')' | SubSelectStatement ')' ObjectAlias )
// | QualifiedName '(' ArgumentList ')' [ ObjectAlias ] | QualifiedName [ ObjectAlias ]
void ACCESSParser::RTableSource(L& l) {
    // Derived tables came with Jet 4; their alias is not optional.
    const bool derived = VersionNumber > 3;
    Alternatives(l, {{acLParen,
                      [this, derived](L& l) {
                          Expect(l, acLParen);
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
                BTableReference(*group);
                TakeToken(acRParen);
                return group;
            }
            auto q = Make<TSQLFromQuery>(c);
            q->Statement.Set(BSubSelectStatement());
            TakeToken(acRParen);
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BQualifiedName());
            TakeToken(acLParen);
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

// LEFT or RIGHT before JOIN is the join kind: as an alias it would read the
// same text as the losing reading, so that reading is not followed.
void ACCESSParser::ROptionalAlias(L& l) {
    Option(l, Sets().ObjectAliasStart, [this](L& l) {
        Alternatives(l, {{Sets().PlainAliasStart, [this](L& l) { RObjectAlias(l); }},
                         {Sets().JoinSide, [this](L& l) {
                              Lookahead2NotInSet(l, kJoin);
                              RObjectAlias(l);
                          }}});
    });
}

// [ AS ] Identifier
void ACCESSParser::RObjectAlias(L& l) {
    Option(l, acAS, [this](L& l) { Expect(l, acAS); });
    RecognizeIdentifier(l);
}

void ACCESSParser::BOptionalAlias(TSQLFromSource& source) {
    if (!TakeOption()) return;
    TakeAlternative(2);
    BObjectAlias(source);
}

void ACCESSParser::BObjectAlias(TSQLFromSource& source) {
    auto alias = Make<TSQLAliasObjectAlias>(GetContext());
    if (TakeOption()) {
        TakeToken(acAS);
        alias->AsWritten = 1;
    }
    alias->Name.Set(BuildIdentifier());
    source.Alias.Set(std::move(alias));
}

// ',' TableSource | CROSS JOIN TableSource
// | JoinKind JOIN TableSource [ JoinedTable { JoinedTable } ] ON SearchCondition:
// a join may hold the joins of its right side before its own ON, as Access
// writes nested joins (a LEFT JOIN b INNER JOIN c ON ... ON ...).
void ACCESSParser::RJoinedTable(L& l) {
    Alternatives(l, {{acComma,
                      [this](L& l) {
                          Expect(l, acComma);
                          RTableSource(l);
                      }},
                     {acCROSS,
                      [this](L& l) {
                          Expect(l, acCROSS);
                          Expect(l, acJOIN);
                          RTableSource(l);
                      }},
                     {Sets().JoinedTableStart, [this](L& l) {
                          RJoinKind(l);
                          Expect(l, acJOIN);
                          RTableSource(l);
                          Option(l, Sets().JoinStart, [this](L& l) {
                              RJoinedTable(l);
                              Loop(l, Sets().JoinStart, [this](L& l) { RJoinedTable(l); });
                          });
                          Expect(l, acON);
                          RExpression(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> ACCESSParser::BJoinedTable() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(acComma); return BTableSource();
        case 1: {
            TakeToken(acCROSS);
            TakeToken(acJOIN);
            auto source = BTableSource();
            source->JoinKind.Set(Make<TSQLJoinKindCross>(c));
            return source;
        }
        default: {
            auto kind = BJoinKind();
            TakeToken(acJOIN);
            std::unique_ptr<TSQLFromSource> source = BTableSource();
            if (TakeOption()) {
                auto group = Make<TSQLFromGroup>(c);
                group->Add(std::move(source));
                group->Add(BJoinedTable());
                while (LoopAgain()) group->Add(BJoinedTable());
                source = std::move(group);
            }
            source->JoinKind.Set(std::move(kind));
            TakeToken(acON);
            source->JoinCondition.Set(BExpression());
            return source;
        }
    }
}

// ( INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] ) | nothing
void ACCESSParser::RJoinKind(L& l) {
    Alternatives(l, {{Sets().JoinKindStart,
                      [this](L& l) {
                          Alternatives(l, {TW_TOKEN_ALT(acINNER), {Sets().OuterSide, [this](L& l) {
                                                                       ExpectOneOf(l, kOuterSides);
                                                                       Option(l, acOUTER,
                                                                              [this](L& l) { Expect(l, acOUTER); });
                                                                   }}});
                      }},
                     {acJOIN, [](L&) {}}});
}

std::unique_ptr<TSQLJoinKind> ACCESSParser::BJoinKind() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 1) {
        auto inner = Make<TSQLJoinKindInner>(c);
        inner->InnerWritten = false;
        return inner;
    }
    if (TakeAlternative(2) == 0) {
        TakeToken(acINNER);
        return Make<TSQLJoinKindInner>(c);
    }
    std::unique_ptr<TSQLJoinKindOuter> outer;
    switch (TakeOneOf(kOuterSides).Kind) {
        case acLEFT: outer = Make<TSQLJoinKindLeft>(c); break;
        case acRIGHT: outer = Make<TSQLJoinKindRight>(c); break;
        default: outer = Make<TSQLJoinKindFull>(c); break;
    }
    if (TakeOption()) {
        TakeToken(acOUTER);
        outer->OuterWritten = true;
    }
    return outer;
}
