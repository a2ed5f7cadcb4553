#include "querybuilder/dialects/mssql/MSSQLPars.h"

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "querybuilder/dialects/mssql/vtMSSQLNodes.h"

using namespace mssql;

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// The lookahead sets of the grammar, built once.
struct KindSets {
    TvtKindSet None;
    TvtKindSet KeywordIdentifier;  // keywords that may stand as names
    TvtKindSet IdentifierStart;
    TvtKindSet SystemVariable;
    TvtKindSet ExpressionStart;
    TvtKindSet PrimaryStart;
    TvtKindSet ConstantStart;
    TvtKindSet ColumnStart;
    TvtKindSet FunctionStart;
    TvtKindSet ArgumentStart;      // an expression or ')'
    TvtKindSet AtAtName;           // what may follow @@
    TvtKindSet TailStart;          // a predicate without its left operand
    TvtKindSet ComparisonStart;
    TvtKindSet PredicateStart;
    TvtKindSet LoosePredicateStart;

    KindSets() {
        KeywordIdentifier = {msAUTO,         msBASE64,      msCAST,           msCONCAT,       msCUBE,
                             msELEMENTS,     msEXPAND,      msEXPLICIT,       msFAST,         msFASTFIRSTROW,
                             msFORCE,        msHASH,        msKEEP,           msKEEPFIXED,    msLOOP,
                             msMAXDOP,       msMERGE,       msNOLOCK,         msPAGLOCK,      msPRECISION,
                             msRAW,          msREADCOMMITTED, msREADPAST,     msREADUNCOMMITTED, msREMOTE,
                             msREPEATABLEREAD, msROBUST,    msROLLUP,         msROWLOCK,      msSERIALIZABLE,
                             msTABLOCK,      msTABLOCKX,    msTIES,           msUPDLOCK,      msVIEWS,
                             msXLOCK,        msXMLDATA,     msAVG,            msSUM,          msCOUNT,
                             msCOUNT_BIG,    msCHECKSUM_AGG, msMAX,           msMIN,          msSTDEV,
                             msSTDEVP,       msVAR,         msVARP,           msCHECKSUM,     msBINARY_CHECKSUM,
                             msTRUE,         msFALSE,       msBIGINT,         msINT,          msINTEGER,
                             msSMALLINT,     msTINYINT,     msBIT,            msREAL,         msMONEY,
                             msSMALLMONEY,   msDATETIME,    msSMALLDATETIME,  msTEXT,         msNTEXT,
                             msIMAGE,        msCURSOR,      msSQL_VARIANT,    msTABLE,        msTIMESTAMP,
                             msROWVERSION,   msUNIQUEIDENTIFIER, msXML,       msFLOAT,        msCHAR,
                             msNCHAR,        msNVARCHAR,    msVARCHAR,        msBINARY,       msVARBINARY,
                             msDECIMAL,      msDEC,         msNUMERIC};
        IdentifierStart = {msIdentifier, msBracketedIdentifier, msQuotedIdentifier};
        IdentifierStart.Add(KeywordIdentifier);
        SystemVariable.AddRange(msF_CONNECTIONS, msF_VERSION);
        ConstantStart = {msInteger, msReal, msDateTimeEscape, msHexNumber, msString, msNationalString, msNULL,
                         msCURRENT_TIMESTAMP, msCURRENT_USER, msSESSION_USER, msSYSTEM_USER, msIDENTITYCOL, msUSER,
                         msAtAt};
        ConstantStart.Add(SystemVariable);
        ColumnStart = IdentifierStart;
        ColumnStart.Add(msIDENTITYCOL).Add(msROWGUIDCOL).Add(msDot);
        FunctionStart = IdentifierStart;
        for (int k : {msALL, msDISTINCT, msLEFT, msRIGHT, msCOALESCE, msNULLIF}) FunctionStart.Add(k);
        PrimaryStart.Add(ConstantStart).Add(ColumnStart).Add(FunctionStart);
        for (int k : {msLParen, msCASE, msCAST, msCONVERT, msDATENAME, msDATEPART, msDATEDIFF, msDATEADD,
                      msQuestionParameter, msColonParameter, msAtParameter})
            PrimaryStart.Add(k);
        ExpressionStart = PrimaryStart;
        ExpressionStart.Add(msPlus).Add(msMinus).Add(msTILDE);
        ArgumentStart = ExpressionStart;
        ArgumentStart.Add(msRParen);
        AtAtName.Add(msIdentifier);
        for (int k = FirstKeywordKind; k <= LastKeywordKind; ++k)
            if (IsKeywordKind(k)) AtAtName.Add(k);
        ComparisonStart = {msEq, msStar, msNe, msBangEq, msLe, msBangGt, msLt, msGe, msBangLt, msGt};
        TailStart = ComparisonStart;
        for (int k : {msBETWEEN, msIN, msIS, msLIKE, msNOT}) TailStart.Add(k);
        PredicateStart = ExpressionStart;
        PredicateStart.Add(msLParen).Add(msEXISTS).Add(msCONTAINS).Add(msFREETEXT);
        LoosePredicateStart = PredicateStart;
        LoosePredicateStart.Add(TailStart);
    }
};

const KindSets& Sets() {
    static const KindSets sets;
    return sets;
}

const TvtKinds kBitwiseOps{msCaret, msBar};
const TvtKinds kAdditiveOps{msPlus, msMinus, msAmp};
const TvtKinds kMultiplicativeOps{msStar, msSlash, msPercent};
const TvtKinds kUnaryOps{msMinus, msPlus, msTILDE};
const TvtKinds kComparisonOps{msEq, msNe, msBangEq, msLe, msBangGt, msLt, msGe, msBangLt, msGt};
const TvtKinds kKeywordFunctions{msALL, msDISTINCT, msLEFT, msRIGHT, msCHAR, msNCHAR, msCOALESCE, msNULLIF};
const char* const kKeywordFunctionNames[] = {"All", "Distinct", "Left", "Right", "Char", "NChar", "Coalesce", "NullIf"};
const TvtKinds kDateFunctions{msDATENAME, msDATEPART, msDATEDIFF, msDATEADD};
const char* const kDateFunctionNames[] = {"DateName", "DatePart", "DateDiff", "DateAdd"};
const TvtKinds kQuantifiers{msALL, msSOME, msANY};
const TvtKinds kFullText{msCONTAINS, msFREETEXT};
const TvtKinds kStrings{msString, msNationalString};
// The same kinds as lookahead sets, built once.
const TvtKindSet kBitwiseFirst{msCaret, msBar};
const TvtKindSet kAdditiveFirst{msPlus, msMinus, msAmp};
const TvtKindSet kMultiplicativeFirst{msStar, msSlash, msPercent};
const TvtKindSet kUnaryFirst{msMinus, msPlus, msTILDE};
const TvtKindSet kDateFirst{msDATENAME, msDATEPART, msDATEDIFF, msDATEADD};
const TvtKindSet kStringFirst{msString, msNationalString};

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

std::unique_ptr<TastToken> MakeToken(TvtBaseSQLContext* c, const std::string& text) {
    return TastToken::CreateWithText(c, text);
}

template <class T>
Node Wrap(TvtBaseSQLContext* c, Node inner) {
    auto n = Make<T>(c);
    n->Operand.Set(std::move(inner));
    return n;
}

}  // namespace

#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}

// ---- entries

void MSSQLParser::RecognizeExpression(L& l) { RExpression(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildExpression() { return BExpr(); }
void MSSQLParser::RecognizeCondition(L& l) { RSearchCondition(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildCondition() { return BSearchCondition(); }

// ---- identifiers and names

void MSSQLParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

std::unique_ptr<TastTokenIdentifier> MSSQLParser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(Sets().IdentifierStart);
    switch (t.Kind) {
        case msBracketedIdentifier:
            return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "[", "]"));
        case msQuotedIdentifier:
            return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
        default: return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
    }
}

void MSSQLParser::RMultiPartName(L& l) {
    Loop(l, Sets().IdentifierStart, [this](L& l) {
        RecognizeIdentifier(l);
        Expect(l, msDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> MSSQLParser::BMultiPartName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) {
        auto part = BuildIdentifier();
        TakeToken(msDot);
        name->AddPart(std::move(part));
    }
    name->AddPart(BuildIdentifier());
    return name;
}

void MSSQLParser::RNamePart(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, {msDot, [](L&) {}}});
}

void MSSQLParser::BNamePartInto(TSQLQualifiedName& name) {
    if (TakeAlternative(2) == 0)
        name.AddPart(BuildIdentifier());
    else
        name.AddPart(TastTokenIdentifier::CreateWith(GetContext(), false, std::string()));
}

// [ [ [ [ NamePart . ] NamePart . ] NamePart . ] Identifier . ] ColumnName
void MSSQLParser::RColumnReference(L& l) {
    const TvtKindSet& prefix = Sets().ColumnStart;
    Option(l, prefix, [this](L& l) {
        const TvtKindSet& prefix = Sets().ColumnStart;
        Option(l, prefix, [this](L& l) {
            const TvtKindSet& prefix = Sets().ColumnStart;
            Option(l, prefix, [this](L& l) {
                Option(l, Sets().ColumnStart, [this](L& l) {
                    RNamePart(l);
                    Expect(l, msDot);
                });
                RNamePart(l);
                Expect(l, msDot);
            });
            RNamePart(l);
            Expect(l, msDot);
        });
        RecognizeIdentifier(l);
        Expect(l, msDot);
    });
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                     TW_TOKEN_ALT(msIDENTITYCOL), TW_TOKEN_ALT(msROWGUIDCOL)});
}

std::unique_ptr<TSQLObjectColumn> MSSQLParser::BColumnReference() {
    auto col = Make<TSQLObjectColumn>(GetContext());
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) {
                if (TakeOption()) {
                    BNamePartInto(*col);
                    TakeToken(msDot);
                }
                BNamePartInto(*col);
                TakeToken(msDot);
            }
            BNamePartInto(*col);
            TakeToken(msDot);
        }
        col->AddPart(BuildIdentifier());
        TakeToken(msDot);
    }
    switch (TakeAlternative(3)) {
        case 0: col->AddPart(BuildIdentifier()); break;
        case 1:
            TakeToken(msIDENTITYCOL);
            col->AddPart(TastToken::CreateWithText<TastTokenKeyword>(GetContext(), "IdentityCol"));
            break;
        default:
            TakeToken(msROWGUIDCOL);
            col->AddPart(TastToken::CreateWithText<TastTokenKeyword>(GetContext(), "RowGUIDCol"));
            break;
    }
    return col;
}

std::unique_ptr<TastToken> MSSQLParser::BStringLiteral() {
    return TastToken::CreateWithText<TastTokenString>(GetContext(), TakeOneOf(kStrings).Text);
}

// ---- value expressions

void MSSQLParser::RExpression(L& l) {
    RAdditive(l);
    Loop(l, kBitwiseFirst, [this](L& l) {
        ExpectOneOf(l, kBitwiseOps);
        RAdditive(l);
    });
}

void MSSQLParser::RAdditive(L& l) {
    RMultiplicative(l);
    Loop(l, kAdditiveFirst, [this](L& l) {
        ExpectOneOf(l, kAdditiveOps);
        RMultiplicative(l);
    });
}

void MSSQLParser::RMultiplicative(L& l) {
    RUnary(l);
    Loop(l, kMultiplicativeFirst, [this](L& l) {
        ExpectOneOf(l, kMultiplicativeOps);
        RUnary(l);
    });
}

void MSSQLParser::RUnary(L& l) {
    Alternatives(l, {{kUnaryFirst,
                      [this](L& l) {
                          ExpectOneOf(l, kUnaryOps);
                          RUnary(l);
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

namespace {

Node BuildBinaryLevel(TvtBaseSQLContext* c, Node left, const std::string& op, Node right) {
    return TSQLExpressionOperatorBinary::CreateWith(c, std::move(left), TSQLOperator::CreateWithText(c, op),
                                                    std::move(right));
}

}  // namespace

Node MSSQLParser::BExpr() {
    Node result = BAdditive();
    while (LoopAgain()) {
        const std::string op = TakeOneOf(kBitwiseOps).Text;
        Node right = BAdditive();
        result = BuildBinaryLevel(GetContext(), std::move(result), op, std::move(right));
    }
    return result;
}

Node MSSQLParser::BAdditive() {
    Node result = BMultiplicative();
    while (LoopAgain()) {
        const std::string op = TakeOneOf(kAdditiveOps).Text;
        Node right = BMultiplicative();
        result = BuildBinaryLevel(GetContext(), std::move(result), op, std::move(right));
    }
    return result;
}

Node MSSQLParser::BMultiplicative() {
    Node result = BUnary();
    while (LoopAgain()) {
        const std::string op = TakeOneOf(kMultiplicativeOps).Text;
        Node right = BUnary();
        result = BuildBinaryLevel(GetContext(), std::move(result), op, std::move(right));
    }
    return result;
}

Node MSSQLParser::BUnary() {
    if (TakeAlternative(2) == 1) return BPrimary();
    const std::string op = TakeOneOf(kUnaryOps).Text;
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BUnary());
    return prefix;
}

void MSSQLParser::RSubSelectStatement(L& l) {
    // The statement rules come with the SELECT grammar; until then no
    // sub-query is read.
    l.Clear();
}

void MSSQLParser::RPrimary(L& l) {
    const KindSets& s = Sets();
    Alternatives(l, {{msLParen,
                      [this](L& l) {
                          Expect(l, msLParen);
                          RExpression(l);
                          Expect(l, msRParen);
                      }},
                     {s.ConstantStart, [this](L& l) { RConstant(l); }},
                     {s.ColumnStart, [this](L& l) { RColumnReference(l); }},
                     {s.FunctionStart,
                      [this](L& l) {
                          RFunctionCall(l);
                          Option(l, msOVER, [this](L& l) { ROverClause(l); });
                      }},
                     {msLParen,
                      [this](L& l) {
                          Expect(l, msLParen);
                          RSubSelectStatement(l);
                          Expect(l, msRParen);
                      }},
                     {msCASE, [this](L& l) { RCase(l); }},
                     {msCAST, [this](L& l) { RCast(l); }},
                     {msCONVERT, [this](L& l) { RConvert(l); }},
                     {kDateFirst, [this](L& l) { RDatePartCall(l); }},
                     TW_TOKEN_ALT(msQuestionParameter),
                     TW_TOKEN_ALT(msColonParameter),
                     TW_TOKEN_ALT(msAtParameter)});
    Option(l, msCOLLATE, [this](L& l) {
        Expect(l, msCOLLATE);
        RecognizeIdentifier(l);
    });
}

Node MSSQLParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    Node result;
    const int alt = TakeAlternative(12);
    switch (alt) {
        case 0: {
            TakeToken(msLParen);
            Node inner = BExpr();
            TakeToken(msRParen);
            result = Wrap<TSQLExpressionBrackets>(c, std::move(inner));
            break;
        }
        case 1: result = BConstant(); break;
        case 2: {
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(BColumnReference());
            result = std::move(e);
            break;
        }
        case 3: {
            Node call = BFunctionCall();
            result = TakeOption() ? BOverClause(std::move(call)) : std::move(call);
            break;
        }
        case 4: throw EvtReplayError("A sub-query cannot be read here");
        case 5: result = BCase(); break;
        case 6: result = BCast(); break;
        case 7: result = BConvert(); break;
        case 8: result = BDatePartCall(); break;
        default: {
            static const int kinds[] = {msQuestionParameter, msColonParameter, msAtParameter};
            const TvtToken& t = TakeToken(kinds[alt - 9]);
            auto p = Make<TSQLExpressionParameter>(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, t.Text.substr(0, 1)));
            if (t.Text.size() > 1) p->Name.Set(MakeToken(c, t.Text.substr(1)));
            result = std::move(p);
            break;
        }
    }
    if (TakeOption()) {
        TakeToken(msCOLLATE);
        auto collate = Make<TMSSQLCollate>(c);
        collate->CollationName.Set(BuildIdentifier());
        if (auto* ext = dynamic_cast<TMSSQLExpressionItemExtender*>(result->GetExtender()))
            ext->Collation.Set(std::move(collate));
    }
    return result;
}

void MSSQLParser::RConstant(L& l) {
    Alternatives(l, {TW_TOKEN_ALT(msInteger),
                     TW_TOKEN_ALT(msReal),
                     TW_TOKEN_ALT(msNULL),
                     {kStringFirst, [this](L& l) { ExpectOneOf(l, kStrings); }},
                     TW_TOKEN_ALT(msHexNumber),
                     TW_TOKEN_ALT(msDateTimeEscape),
                     {Sets().SystemVariable, [this](L& l) { ExpectInSet(l, Sets().SystemVariable); }},
                     TW_TOKEN_ALT(msCURRENT_TIMESTAMP),
                     TW_TOKEN_ALT(msCURRENT_USER),
                     TW_TOKEN_ALT(msSESSION_USER),
                     TW_TOKEN_ALT(msSYSTEM_USER),
                     TW_TOKEN_ALT(msIDENTITYCOL),
                     TW_TOKEN_ALT(msUSER),
                     // @@ROWCOUNT, @@SPID, @@VERSION ...: the scanner gives @@ and the name.
                     {msAtAt, [this](L& l) {
                          Expect(l, msAtAt);
                          ExpectInSet(l, Sets().AtAtName);
                      }}});
}

Node MSSQLParser::BConstant() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    switch (TakeAlternative(14)) {
        case 0: k->AddNumber(TakeToken(msInteger).Text); break;
        case 1: k->AddNumber(TakeToken(msReal).Text); break;
        case 2:
            TakeToken(msNULL);
            k->AddKeyword("Null");
            break;
        case 3: k->Add(BStringLiteral()); break;
        case 4: k->AddNumber(TakeToken(msHexNumber).Text); break;
        case 5: k->AddString(TakeToken(msDateTimeEscape).Text); break;
        case 6: k->AddKeyword(TakeTokenInSet(Sets().SystemVariable).Text); break;
        case 7: TakeToken(msCURRENT_TIMESTAMP); k->AddKeyword("Current_TimeStamp"); break;
        case 8: TakeToken(msCURRENT_USER); k->AddKeyword("Current_User"); break;
        case 9: TakeToken(msSESSION_USER); k->AddKeyword("Session_User"); break;
        case 10: TakeToken(msSYSTEM_USER); k->AddKeyword("System_User"); break;
        case 11: TakeToken(msIDENTITYCOL); k->AddKeyword("IdentityCol"); break;
        case 12: TakeToken(msUSER); k->AddKeyword("User"); break;
        default: {
            TakeToken(msAtAt);
            k->Add(MakeToken(c, "@@" + TakeTokenInSet(Sets().AtAtName).Text));
            break;
        }
    }
    return k;
}

// ---- function calls, CASE, CAST, CONVERT, date functions, data types

void MSSQLParser::RFunctionCall(L& l) {
    Alternatives(l, {{{msALL, msDISTINCT, msLEFT, msRIGHT, msCHAR, msNCHAR, msCOALESCE, msNULLIF},
                      [this](L& l) { ExpectOneOf(l, kKeywordFunctions); }},
                     {Sets().IdentifierStart, [this](L& l) { RMultiPartName(l); }}});
    Expect(l, msLParen);
    Alternatives(l, {TW_TOKEN_ALT(msStar),
                     {Sets().ArgumentStart, [this](L& l) {
                          Alternatives(l, {TW_TOKEN_ALT(msALL), TW_TOKEN_ALT(msDISTINCT),
                                           {Sets().ArgumentStart, [](L&) {}}});
                          Option(l, Sets().ExpressionStart, [this](L& l) { RExpressionList(l); });
                      }}});
    Expect(l, msRParen);
}

Node MSSQLParser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name;
    if (TakeAlternative(2) == 0) {
        const TvtToken& t = TakeOneOf(kKeywordFunctions);
        name = Make<TSQLQualifiedName>(c);
        for (int i = 0; i < kKeywordFunctions.Count(); ++i)
            if (kKeywordFunctions[i] == t.Kind) name->AddBuiltin(kKeywordFunctionNames[i]);
    } else {
        name = BMultiPartName();
    }
    TakeToken(msLParen);
    if (TakeAlternative(2) == 0) {
        TakeToken(msStar);
        TakeToken(msRParen);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    const int quantifier = TakeAlternative(3);
    if (quantifier == 0) TakeToken(msALL);
    if (quantifier == 1) TakeToken(msDISTINCT);
    std::unique_ptr<TSQLExpressionsList> args;
    if (TakeOption()) args = BExpressionList();
    TakeToken(msRParen);
    if (c && (c->IsAggregateFunction(*name) || c->IsExtraAggregateFunction(*name))) {
        c->NormalizeAggregateName(*name);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        agg->Mode = quantifier == 1 ? TSQLExpressionAggregate::amDistinct : TSQLExpressionAggregate::amNone;
        agg->Argument.Set(std::move(args));
        return agg;
    }
    auto f = Make<TSQLExpressionFunction>(c);
    f->Name.Set(std::move(name));
    f->Arguments.Set(std::move(args));
    f->Quantifier = quantifier == 0   ? TSQLExpressionFunction::fqAll
                    : quantifier == 1 ? TSQLExpressionFunction::fqDistinct
                                      : TSQLExpressionFunction::fqNone;
    return f;
}

// OVER ( [ PARTITION BY e, ... ] [ ORDER BY item, ... ] )
void MSSQLParser::ROverClause(L& l) {
    Expect(l, msOVER);
    Expect(l, msLParen);
    Option(l, msPARTITION, [this](L& l) {
        Expect(l, msPARTITION);
        Expect(l, msBY);
        RExpressionList(l);
    });
    Option(l, msORDER, [this](L& l) {
        Expect(l, msORDER);
        Expect(l, msBY);
        ROrderByItem(l);
        Loop(l, msComma, [this](L& l) {
            Expect(l, msComma);
            ROrderByItem(l);
        });
    });
    Expect(l, msRParen);
}

void MSSQLParser::ROrderByItem(L& l) {
    RExpression(l);
    Option(l, {msASC, msDESC}, [this](L& l) { ExpectOneOf(l, {msASC, msDESC}); });
}

Node MSSQLParser::BOverClause(Node call) {
    TvtBaseSQLContext* c = GetContext();
    auto e = Make<TSQLExpressionNodesList>(c);
    TastNodeWithList& nodes = e->EnsureNodes();
    nodes.Add(std::move(call));
    TakeToken(msOVER);
    nodes.AddKeyword("Over", true, 2);
    TakeToken(msLParen);
    nodes.AddSymbol("(", true, 2);
    const bool partition = TakeOption();
    if (partition) {
        TakeToken(msPARTITION);
        TakeToken(msBY);
        nodes.AddKeyword("Partition");
        nodes.AddKeyword("By", true, 2);
        auto list = BExpressionList();
        for (int i = 0; list->GetCount() > 0; ++i) {
            if (i > 0) nodes.AddSymbol(",");
            nodes.AddNode(list->Extract(0), true, 2);
        }
    }
    if (TakeOption()) {
        TakeToken(msORDER);
        TakeToken(msBY);
        nodes.AddKeyword("Order", partition, 2);
        nodes.AddKeyword("By", true, 2);
        auto order = Make<TSQLOrderByClause>(c);
        for (bool first = true; first || LoopAgain(); first = false) {
            if (!first) TakeToken(msComma);
            Node expr = BExpr();
            bool descending = false;
            if (TakeOption()) descending = TakeOneOf({msASC, msDESC}).Kind == msDESC;
            order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending));
        }
        nodes.AddNode(std::move(order), true, 2);
    }
    TakeToken(msRParen);
    nodes.AddSymbol(")");
    return e;
}

void MSSQLParser::RCase(L& l) {
    Expect(l, msCASE);
    Alternatives(l, {{Sets().ExpressionStart,
                      [this](L& l) {
                          RExpression(l);
                          Sequence(l, {[this](L& l) { RSimpleWhen(l); }});
                          Loop(l, msWHEN, [this](L& l) { RSimpleWhen(l); });
                      }},
                     {msWHEN, [this](L& l) {
                          Sequence(l, {[this](L& l) { RSearchedWhen(l); }});
                          Loop(l, msWHEN, [this](L& l) { RSearchedWhen(l); });
                      }}});
    Option(l, msELSE, [this](L& l) {
        Expect(l, msELSE);
        RExpression(l);
    });
    Expect(l, msEND);
}

void MSSQLParser::RSimpleWhen(L& l) {
    Expect(l, msWHEN);
    RExpression(l);
    Expect(l, msTHEN);
    RExpression(l);
}

void MSSQLParser::RSearchedWhen(L& l) {
    Expect(l, msWHEN);
    RSearchCondition(l);
    Expect(l, msTHEN);
    RExpression(l);
}

Node MSSQLParser::BCase() {
    auto k = Make<TSQLExpressionCaseFunction>(GetContext());
    TakeToken(msCASE);
    const bool simple = TakeAlternative(2) == 0;
    if (simple) k->CaseOperand.Set(BExpr());
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(msWHEN);
        Node when = simple ? BExpr() : BSearchCondition();
        TakeToken(msTHEN);
        Node then = BExpr();
        k->AddBranch(std::move(when), std::move(then));
    }
    if (TakeOption()) {
        TakeToken(msELSE);
        k->ElseValue.Set(BExpr());
    }
    TakeToken(msEND);
    return k;
}

void MSSQLParser::RCast(L& l) {
    Expect(l, msCAST);
    Expect(l, msLParen);
    RExpression(l);
    Expect(l, msAS);
    RDataType(l);
    Expect(l, msRParen);
}

Node MSSQLParser::BCast() {
    auto k = Make<TSQLExpressionCast>(GetContext());
    TakeToken(msCAST);
    TakeToken(msLParen);
    k->Operand.Set(BExpr());
    TakeToken(msAS);
    k->TargetType.Set(BDataType());
    TakeToken(msRParen);
    return k;
}

void MSSQLParser::RConvert(L& l) {
    Expect(l, msCONVERT);
    Expect(l, msLParen);
    RDataType(l);
    Expect(l, msComma);
    RExpression(l);
    Option(l, msComma, [this](L& l) {
        Expect(l, msComma);
        Expect(l, msInteger);
    });
    Expect(l, msRParen);
}

Node MSSQLParser::BConvert() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConvert>(c);
    TakeToken(msCONVERT);
    TakeToken(msLParen);
    k->TargetType.Set(BDataType());
    TakeToken(msComma);
    k->Operand.Set(BExpr());
    if (TakeOption()) {
        TakeToken(msComma);
        k->Style.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(msInteger).Text));
    }
    TakeToken(msRParen);
    return k;
}

void MSSQLParser::RDatePartCall(L& l) {
    ExpectOneOf(l, kDateFunctions);
    Expect(l, msLParen);
    Expect(l, msIdentifier);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RExpression(l);
    });
    Expect(l, msRParen);
}

Node MSSQLParser::BDatePartCall() {
    TvtBaseSQLContext* c = GetContext();
    const TvtToken& t = TakeOneOf(kDateFunctions);
    auto f = Make<TSQLExpressionFunction>(c);
    auto name = Make<TSQLQualifiedName>(c);
    for (int i = 0; i < kDateFunctions.Count(); ++i)
        if (kDateFunctions[i] == t.Kind) name->AddPart(TastTokenIdentifier::CreateWith(c, false, kDateFunctionNames[i]));
    f->Name.Set(std::move(name));
    TakeToken(msLParen);
    TastNodeWithList& args = f->EnsureArguments();
    args.AddBuiltin(TakeToken(msIdentifier).Text);
    while (LoopAgain()) {
        TakeToken(msComma);
        args.Add(BExpr());
    }
    TakeToken(msRParen);
    return f;
}

void MSSQLParser::RDataType(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RMultiPartName(l); }},
                     {msNATIONAL,
                      [this](L& l) {
                          Expect(l, msNATIONAL);
                          Expect(l, msTEXT);
                      }},
                     {msDOUBLE,
                      [this](L& l) {
                          Expect(l, msDOUBLE);
                          Expect(l, msPRECISION);
                      }},
                     {{msNATIONAL, msCHAR, msCHARACTER},
                      [this](L& l) {
                          Option(l, msNATIONAL, [this](L& l) { Expect(l, msNATIONAL); });
                          Alternatives(l, {TW_TOKEN_ALT(msCHAR), TW_TOKEN_ALT(msCHARACTER)});
                          Option(l, msVARYING, [this](L& l) { Expect(l, msVARYING); });
                      }},
                     {msBINARY, [this](L& l) {
                          Expect(l, msBINARY);
                          Expect(l, msVARYING);
                      }}});
    Option(l, msLParen, [this](L& l) {
        Expect(l, msLParen);
        Expect(l, msInteger);
        Option(l, msComma, [this](L& l) {
            Expect(l, msComma);
            Expect(l, msInteger);
        });
        Expect(l, msRParen);
    });
}

std::unique_ptr<TSQLTypeStandard> MSSQLParser::BDataType() {
    TvtBaseSQLContext* c = GetContext();
    auto type = Make<TSQLTypeStandard>(c);
    TastNodeWithList& tokens = type->EnsureTokens();
    // National, Double, Character and Varying are reserved words: as names
    // they would be written quoted, which no longer reads as the type.
    switch (TakeAlternative(5)) {
        case 0: tokens.Add(BMultiPartName()); break;
        case 1:
            TakeToken(msNATIONAL);
            TakeToken(msTEXT);
            tokens.AddKeyword("National");
            tokens.AddIdentifier("Text", true, 2);
            break;
        case 2:
            TakeToken(msDOUBLE);
            TakeToken(msPRECISION);
            tokens.AddKeyword("Double");
            tokens.AddIdentifier("Precision", true, 2);
            break;
        case 3: {
            const bool national = TakeOption();
            if (national) {
                TakeToken(msNATIONAL);
                tokens.AddKeyword("National");
            }
            if (TakeAlternative(2) == 0) {
                TakeToken(msCHAR);
                tokens.AddIdentifier("Char", national, 2);
            } else {
                TakeToken(msCHARACTER);
                tokens.AddKeyword("Character", national, 2);
            }
            if (TakeOption()) {
                TakeToken(msVARYING);
                tokens.AddKeyword("Varying", true, 2);
            }
            break;
        }
        default:
            TakeToken(msBINARY);
            TakeToken(msVARYING);
            tokens.AddIdentifier("Binary");
            tokens.AddKeyword("Varying", true, 2);
            break;
    }
    if (TakeOption()) {
        TakeToken(msLParen);
        tokens.AddSymbol("(");
        tokens.AddNumber(TakeToken(msInteger).Text);
        if (TakeOption()) {
            TakeToken(msComma);
            tokens.AddSymbol(",");
            tokens.AddNumber(TakeToken(msInteger).Text);
        }
        TakeToken(msRParen);
        tokens.AddSymbol(")");
    }
    return type;
}

// ---- search conditions and predicates

void MSSQLParser::RSearchCondition(L& l) {
    RAnd(l);
    Loop(l, msOR, [this](L& l) {
        Expect(l, msOR);
        RAnd(l);
    });
}

void MSSQLParser::RAnd(L& l) {
    RNot(l);
    Loop(l, msAND, [this](L& l) {
        Expect(l, msAND);
        RNot(l);
    });
}

void MSSQLParser::RNot(L& l) {
    const TvtKindSet& start = FullExpressions ? Sets().PredicateStart : Sets().LoosePredicateStart;
    Alternatives(l, {{msNOT,
                      [this](L& l) {
                          // NOT LIKE, NOT IN and NOT BETWEEN are predicates without a left operand.
                          Lookahead2NotInSet(l, TvtKinds{msBETWEEN, msIN, msLIKE});
                          Expect(l, msNOT);
                          RNot(l);
                      }},
                     {start, [this](L& l) { RPredicate(l); }}});
}

void MSSQLParser::RPredicate(L& l) {
    const TvtKindSet& operandStart = FullExpressions ? Sets().ExpressionStart : Sets().LoosePredicateStart;
    Alternatives(l, {{msLParen,
                      [this](L& l) {
                          Expect(l, msLParen);
                          RSearchCondition(l);
                          Expect(l, msRParen);
                      }},
                     {operandStart,
                      [this](L& l) {
                          const TvtKindSet& none = FullExpressions ? Sets().None : Sets().TailStart;
                          Alternatives(l, {{none, [](L&) {}},
                                           {Sets().ExpressionStart, [this](L& l) { RExpression(l); }}});
                          RPredicateTail(l);
                      }},
                     {msEXISTS,
                      [this](L& l) {
                          Expect(l, msEXISTS);
                          Expect(l, msLParen);
                          RSubSelectStatement(l);
                          Expect(l, msRParen);
                      }},
                     {{msCONTAINS, msFREETEXT}, [this](L& l) {
                          ExpectOneOf(l, kFullText);
                          Expect(l, msLParen);
                          Alternatives(l, {{Sets().ColumnStart, [this](L& l) { RColumnReference(l); }},
                                           TW_TOKEN_ALT(msStar)});
                          Expect(l, msComma);
                          ExpectOneOf(l, kStrings);
                          Expect(l, msRParen);
                      }}});
}

namespace {

const TvtKindSet kEqSet{msEq};
const TvtKindSet kStarSet{msStar};
const TvtKindSet kFalseSet{msFALSE};
const TvtKindSet kTrueSet{msTRUE};
const TvtKindSet kUnknownSet{msUNKNOWN};

}  // namespace

void MSSQLParser::RPredicateTail(L& l) {
    const KindSets& s = Sets();
    const bool logical = !FullExpressions && ExpressionKind == 1;
    Alternatives(l, {{logical ? kEqSet : s.None,
                      [this](L& l) {
                          Expect(l, msEq);
                          Alternatives(l, {TW_TOKEN_ALT(msTRUE), TW_TOKEN_ALT(msFALSE)});
                      }},
                     {s.ComparisonStart,
                      [this](L& l) {
                          RComparisonOperator(l);
                          Alternatives(l, {{Sets().ExpressionStart, [this](L& l) { RExpression(l); }},
                                           {{msALL, msSOME, msANY}, [this](L& l) {
                                                ExpectOneOf(l, kQuantifiers);
                                                Expect(l, msLParen);
                                                RSubSelectStatement(l);
                                                Expect(l, msRParen);
                                            }}});
                      }},
                     {msIS,
                      [this](L& l) {
                          // IS TRUE, IS FALSE and IS UNKNOWN came with SQL Server 2005.
                          const bool tests = VersionNumber >= 9;
                          const TvtKindSet& none = Sets().None;
                          Expect(l, msIS);
                          Option(l, msNOT, [this](L& l) { Expect(l, msNOT); });
                          Alternatives(l, {TW_TOKEN_ALT(msNULL),
                                           {tests ? kFalseSet : none, [this](L& l) { Expect(l, msFALSE); }},
                                           {tests ? kTrueSet : none, [this](L& l) { Expect(l, msTRUE); }},
                                           {tests ? kUnknownSet : none, [this](L& l) { Expect(l, msUNKNOWN); }}});
                      }},
                     {{msNOT, msLIKE},
                      [this](L& l) {
                          Option(l, msNOT, [this](L& l) { Expect(l, msNOT); });
                          Expect(l, msLIKE);
                          RExpression(l);
                          Option(l, msESCAPE, [this](L& l) {
                              Expect(l, msESCAPE);
                              RExpression(l);
                          });
                      }},
                     {{msNOT, msBETWEEN},
                      [this](L& l) {
                          Option(l, msNOT, [this](L& l) { Expect(l, msNOT); });
                          Expect(l, msBETWEEN);
                          RExpression(l);
                          Expect(l, msAND);
                          RExpression(l);
                      }},
                     {{msNOT, msIN}, [this](L& l) {
                          Option(l, msNOT, [this](L& l) { Expect(l, msNOT); });
                          Expect(l, msIN);
                          Expect(l, msLParen);
                          Alternatives(l, {{{msSELECT, msLParen}, [this](L& l) { RSubSelectStatement(l); }},
                                           {Sets().ExpressionStart, [this](L& l) { RExpressionList(l); }}});
                          Expect(l, msRParen);
                      }}});
}

void MSSQLParser::RComparisonOperator(L& l) {
    // *= and =* (outer joins in WHERE) were dropped after SQL Server 2000.
    const bool oldOuterJoins = VersionNumber <= 8;
    Alternatives(l, {{{msEq, msNe, msBangEq, msLe, msBangGt, msLt, msGe, msBangLt, msGt},
                      [this](L& l) { ExpectOneOf(l, kComparisonOps); }},
                     {oldOuterJoins ? kStarSet : Sets().None,
                      [this](L& l) {
                          Expect(l, msStar);
                          Expect(l, msEq);
                      }},
                     {oldOuterJoins ? kEqSet : Sets().None, [this](L& l) {
                          Expect(l, msEq);
                          Expect(l, msStar);
                      }}});
}

void MSSQLParser::RExpressionList(L& l) {
    RExpression(l);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RExpression(l);
    });
}

std::unique_ptr<TSQLExpressionsList> MSSQLParser::BExpressionList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BExpr());
    while (LoopAgain()) {
        TakeToken(msComma);
        list->Add(BExpr());
    }
    return list;
}

Node MSSQLParser::BSearchCondition() {
    Node first = BAnd();
    std::unique_ptr<TSQLExpressionOr> chain;
    while (LoopAgain()) {
        TakeToken(msOR);
        if (!chain) {
            chain = Make<TSQLExpressionOr>(GetContext());
            chain->Add(std::move(first));
        }
        chain->Add(BAnd());
    }
    if (chain) return chain;
    return first;
}

Node MSSQLParser::BAnd() {
    Node first = BNot();
    std::unique_ptr<TSQLExpressionAnd> chain;
    while (LoopAgain()) {
        TakeToken(msAND);
        if (!chain) {
            chain = Make<TSQLExpressionAnd>(GetContext());
            chain->Add(std::move(first));
        }
        chain->Add(BNot());
    }
    if (chain) return chain;
    return first;
}

Node MSSQLParser::BNot() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(msNOT);
    return Wrap<TSQLExpressionNot>(GetContext(), BNot());
}

Node MSSQLParser::BPredicate() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: {
            TakeToken(msLParen);
            Node inner = BSearchCondition();
            TakeToken(msRParen);
            return Wrap<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: {
            Node operand = TakeAlternative(2) == 0 ? nullptr : BExpr();
            return BPredicateTail(std::move(operand));
        }
        case 2: throw EvtReplayError("A sub-query cannot be read here");
        default: {
            auto item = Make<TSQLExpressionFulltextSearchItem>(c);
            const bool contains = TakeOneOf(kFullText).Kind == msCONTAINS;
            item->PredicateKeyword.Set(TastToken::CreateWithText<TastTokenKeyword>(c, contains ? "Contains" : "FreeText"));
            TakeToken(msLParen);
            if (TakeAlternative(2) == 0)
                item->Column.Set(BColumnReference());
            else
                TakeToken(msStar);
            TakeToken(msComma);
            item->SearchText.Set(BStringLiteral());
            TakeToken(msRParen);
            return item;
        }
    }
}

std::unique_ptr<TSQLOperator> MSSQLParser::BComparisonOperator() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: return TSQLOperator::CreateWithText(c, TakeOneOf(kComparisonOps).Text);
        case 1:
            TakeToken(msStar);
            TakeToken(msEq);
            return TSQLOperator::CreateWithText(c, "*=");
        default:
            TakeToken(msEq);
            TakeToken(msStar);
            return TSQLOperator::CreateWithText(c, "=*");
    }
}

Node MSSQLParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(6)) {
        case 0: {
            TakeToken(msEq);
            auto k = Make<TSQLExpressionConstant>(c);
            if (TakeAlternative(2) == 0) {
                TakeToken(msTRUE);
                k->AddKeyword("True");
            } else {
                TakeToken(msFALSE);
                k->AddKeyword("False");
            }
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), TSQLOperator::CreateWithText(c, "="),
                                                            std::move(k));
        }
        case 1: {
            auto op = BComparisonOperator();
            if (TakeAlternative(2) == 1) throw EvtReplayError("A sub-query cannot be read here");
            auto bin = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
            bin->Right.Set(BExpr());
            return bin;
        }
        case 2: {
            TakeToken(msIS);
            const bool negated = TakeOption();
            if (negated) TakeToken(msNOT);
            std::unique_ptr<TSQLExpressionIs> test;
            switch (TakeAlternative(4)) {
                case 0: TakeToken(msNULL); test = Make<TSQLExpressionIsNull>(c); break;
                case 1: TakeToken(msFALSE); test = Make<TSQLExpressionIsFalse>(c); break;
                case 2: TakeToken(msTRUE); test = Make<TSQLExpressionIsTrue>(c); break;
                default: TakeToken(msUNKNOWN); test = Make<TSQLExpressionIsUnknown>(c); break;
            }
            test->Operand.Set(std::move(operand));
            test->Negated = negated;
            return test;
        }
        case 3: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            if (TakeOption()) {
                TakeToken(msNOT);
                like->Negated = true;
            }
            TakeToken(msLIKE);
            like->Keyword = "Like";
            like->Pattern.Set(BExpr());
            if (TakeOption()) {
                TakeToken(msESCAPE);
                like->Escape.Set(BExpr());
            }
            return like;
        }
        case 4: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            if (TakeOption()) {
                TakeToken(msNOT);
                between->Negated = true;
            }
            TakeToken(msBETWEEN);
            between->Low.Set(BExpr());
            TakeToken(msAND);
            between->High.Set(BExpr());
            return between;
        }
        default: {
            const bool negated = TakeOption();
            if (negated) TakeToken(msNOT);
            TakeToken(msIN);
            TakeToken(msLParen);
            if (TakeAlternative(2) == 0) throw EvtReplayError("A sub-query cannot be read here");
            auto in = Make<TSQLExpressionInSet>(c);
            in->Operand.Set(std::move(operand));
            in->Values.Set(BExpressionList());
            in->Negated = negated;
            TakeToken(msRParen);
            return in;
        }
    }
}
