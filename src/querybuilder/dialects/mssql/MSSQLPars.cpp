/*
 * Parses Transact-SQL SELECT statements, conditions and expressions in two passes. The methods
 * starting with R walk the tokens over a list of way points, keep the readings that still fit and
 * record the alternatives, options and loop turns taken. The methods starting with B replay those
 * decisions, take the same tokens and build the syntax tree. Both members of a pair must therefore
 * make the same choices in the same order, with the same number of alternatives. VersionNumber,
 * FullExpressions, ExpressionKind and DenyInto open or close parts of the grammar during
 * recognition.
 */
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
    // Stays empty on purpose. An alternative whose first set is None cannot be entered but still
    // holds its number, so the builders' case numbers stay the same when a version or a mode
    // closes a reading.
    TvtKindSet None;
    TvtKindSet KeywordIdentifier;  // keywords that may stand as names
    TvtKindSet IdentifierStart;
    TvtKindSet SystemVariable;
    TvtKindSet ExpressionStart;
    TvtKindSet PrimaryStart;
    TvtKindSet ConstantStart;
    TvtKindSet ColumnStart;
    TvtKindSet FunctionStart;
    TvtKindSet QualifierNext;      // after a qualifier's first token: a name part or '.'
    TvtKindSet CallNext;           // after a call's first token: '(' or '.'
    TvtKindSet ArgumentStart;      // an expression or ')'
    TvtKindSet AtAtName;           // what may follow @@
    TvtKindSet TailStart;          // a predicate without its left operand
    TvtKindSet ComparisonStart;
    TvtKindSet PredicateStart;
    TvtKindSet LoosePredicateStart;

    // The sets are copied from one another, not linked, so the order of these steps matters. A
    // kind added to IdentifierStart after ColumnStart has been copied from it would be missing in
    // ColumnStart, PrimaryStart and ExpressionStart.
    KindSets() {
        // Because these keywords are also names, several readings open at one token. For Cast(x As
        // Int) the column reading ends at '(' and the function reading ends at As, which leaves
        // the CAST alternative of RPrimary.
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
        // This is a range of token kinds, so it depends on the order in which the scanner's
        // enumeration lists them. A system variable added outside the two ends would not be
        // recognised.
        SystemVariable.AddRange(msF_CONNECTIONS, msF_VERSION);
        // IDENTITYCOL is in this set and in ColumnStart as well, so RPrimary opens both the
        // constant and the column reading for it.
        ConstantStart = {msInteger, msReal, msDateTimeEscape, msHexNumber, msString, msNationalString, msNULL,
                         msCURRENT_TIMESTAMP, msCURRENT_USER, msSESSION_USER, msSYSTEM_USER, msIDENTITYCOL, msUSER,
                         msAtAt};
        ConstantStart.Add(SystemVariable);
        ColumnStart = IdentifierStart;
        // The '.' is here because the leading parts of a column name may be left empty, so a
        // reference can begin with a dot.
        ColumnStart.Add(msIDENTITYCOL).Add(msROWGUIDCOL).Add(msDot);
        FunctionStart = IdentifierStart;
        // ALL and DISTINCT count as function names here and so reach ExpressionStart and
        // ArgumentStart through PrimaryStart. That is what lets Count(Distinct x) into the
        // argument branch of RFunctionCall.
        for (int k : {msALL, msDISTINCT, msLEFT, msRIGHT, msCOALESCE, msNULLIF}) FunctionStart.Add(k);
        // Both kinds of token are needed: after the first token of t.c comes a dot, while after
        // the leading dot of .t.c comes a name.
        QualifierNext = IdentifierStart;
        QualifierNext.Add(msDot);
        CallNext = {msLParen, msDot};
        PrimaryStart.Add(ConstantStart).Add(ColumnStart).Add(FunctionStart);
        for (int k : {msLParen, msCASE, msCAST, msCONVERT, msDATENAME, msDATEPART, msDATEDIFF, msDATEADD,
                      msQuestionParameter, msColonParameter, msAtParameter})
            PrimaryStart.Add(k);
        ExpressionStart = PrimaryStart;
        ExpressionStart.Add(msPlus).Add(msMinus).Add(msTILDE);
        ArgumentStart = ExpressionStart;
        // The ')' admits a call without arguments, such as GetDate(), whose first token after '('
        // closes the list.
        ArgumentStart.Add(msRParen);
        AtAtName.Add(msIdentifier);
        // A name after @@ can be spelled like a keyword, reserved or not, so the keyword kinds are
        // admitted as well. The test inside the loop skips values in the range that are not
        // keywords.
        for (int k = FirstKeywordKind; k <= LastKeywordKind; ++k)
            if (IsKeywordKind(k)) AtAtName.Add(k);
        // The '*' is not a comparison by itself; it is the first token of the old outer join
        // operator *=, which RComparisonOperator reads as two tokens.
        ComparisonStart = {msEq, msStar, msNe, msBangEq, msLe, msBangGt, msLt, msGe, msBangLt, msGt};
        TailStart = ComparisonStart;
        for (int k : {msBETWEEN, msIN, msIS, msLIKE, msNOT}) TailStart.Add(k);
        PredicateStart = ExpressionStart;
        PredicateStart.Add(msLParen).Add(msEXISTS).Add(msCONTAINS).Add(msFREETEXT);
        // Used while FullExpressions is off. A condition may then lack its left operand, as in > 5
        // or Like 'a%', so the tokens that open a predicate's tail can open the predicate too.
        LoosePredicateStart = PredicateStart;
        LoosePredicateStart.Add(TailStart);
    }
};

const KindSets& Sets() {
    // Built at the first call and kept until the program ends, so the R methods may hold
    // references to single sets. The constructor does not use the parser, which lets Kinds() call
    // this while its own static is being built.
    static const KindSets sets;
    return sets;
}

// The binary operators by level, from the loosest to the tightest: ^ and | first, then + - and &,
// then * / and %. Each list has a lookahead set with the same kinds further down. A kind present
// only in the set would enter the loop and fail there; one present only in the list would not be
// reached.
const TvtKinds kBitwiseOps{msCaret, msBar};
const TvtKinds kAdditiveOps{msPlus, msMinus, msAmp};
const TvtKinds kMultiplicativeOps{msStar, msSlash, msPercent};
const TvtKinds kUnaryOps{msMinus, msPlus, msTILDE};
const TvtKinds kComparisonOps{msEq, msNe, msBangEq, msLe, msBangGt, msLt, msGe, msBangLt, msGt};
// kKeywordFunctionNames is read with the same index, so both arrays need the same order and
// length: index 2 is msLEFT and gives Left. RFunctionCall repeats these kinds in its first set.
const TvtKinds kKeywordFunctions{msALL, msDISTINCT, msLEFT, msRIGHT, msCHAR, msNCHAR, msCOALESCE, msNULLIF};
const char* const kKeywordFunctionNames[] = {"All", "Distinct", "Left", "Right", "Char", "NChar", "Coalesce", "NullIf"};
// Paired by index with kDateFunctionNames. A new date function also has to be added to kDateFirst
// and to PrimaryStart, or the lookahead keeps it out.
const TvtKinds kDateFunctions{msDATENAME, msDATEPART, msDATEDIFF, msDATEADD};
const char* const kDateFunctionNames[] = {"DateName", "DatePart", "DateDiff", "DateAdd"};
// The order is part of the tree's data: BPredicateTail stores the index as the node's Quantifier,
// so 0 is ALL, 1 is SOME and 2 is ANY.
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

// Takes ownership of the inner node and hangs it under a new node of type T, which needs an
// Operand member. It builds the brackets around an expression and around a condition.
template <class T>
Node Wrap(TvtBaseSQLContext* c, Node inner) {
    auto n = Make<T>(c);
    n->Operand.Set(std::move(inner));
    return n;
}

const TvtStandardKinds& Kinds() {
    static const TvtStandardKinds kinds = [] {
        // A kind of -1 leaves a token of the standard grammar unmatched here. Question and Colon
        // are such cases: parameters arrive as msQuestionParameter and msColonParameter tokens,
        // and RPrimary reads them itself.
        TvtStandardKinds k{.LParen = msLParen, .RParen = msRParen, .Comma = msComma, .Eq = msEq, .Question = -1,
                           .Colon = -1, .Integer = msInteger, .All = msALL, .And = msAND, .Any = msANY, .As = msAS,
                           .Between = msBETWEEN, .By = msBY, .Case = msCASE, .Cross = msCROSS, .Else = msELSE,
                           .End = msEND, .Escape = msESCAPE, .Exists = msEXISTS, .False = msFALSE, .Full = msFULL,
                           .Group = msGROUP, .In = msIN, .Inner = msINNER, .Is = msIS, .Join = msJOIN,
                           .Left = msLEFT, .Like = msLIKE, .Not = msNOT, .Null = msNULL, .On = msON, .Or = msOR,
                           .Order = msORDER, .Outer = msOUTER, .Right = msRIGHT, .Select = msSELECT,
                           .Some = msSOME, .Then = msTHEN, .True = msTRUE, .When = msWHEN, .Char = msCHAR,
                           .Character = msCHARACTER, .Dec = msDEC, .Decimal = msDECIMAL, .Double = msDOUBLE,
                           .Float = msFLOAT, .National = msNATIONAL, .NChar = msNCHAR, .Numeric = msNUMERIC,
                           .Precision = msPRECISION, .Time = -1, .Timestamp = msTIMESTAMP, .Varchar = msVARCHAR,
                           .Varying = msVARYING, .Bit = msBIT, .With = msWITH, .Zone = -1};
        k.SetOperators = {msUNION, msEXCEPT, msINTERSECT};
        k.Comparisons = kComparisonOps;
        k.IdentifierStart = Sets().IdentifierStart;
        k.ValueStart = Sets().ExpressionStart;
        k.BareJoinAsTyped = true;
        k.Asc = msASC;
        k.Desc = msDESC;
        k.SelectItemStart = Sets().ExpressionStart;
        // A lone * is a select item but does not start an expression, so it has to be added. The
        // other forms of RSelectItem begin with names, strings or '.', which ExpressionStart
        // already contains.
        k.SelectItemStart.Add(msStar);
        k.Complete();
        // The full-text predicates, and *= of the old outer joins, begin a
        // predicate too.
        k.ConditionStart.Add(msCONTAINS).Add(msFREETEXT).Add(msStar);
        return k;
    }();
    return kinds;
}

}  // namespace

// Makes an alternative that is one fixed token: the same kind is its lookahead and its body. It
// captures this, so it works only inside member functions. The builder has to take the token with
// TakeToken after reading the alternative's number.
#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}

MSSQLParser::MSSQLParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TvtStandardParser(scanner, context, Kinds()) {}

TvtKindSet MSSQLParser::PredicateWordKinds() const {
    // Starts from the base's set, so words added there count in this dialect too.
    TvtKindSet kinds = TvtStandardParser::PredicateWordKinds();
    for (int i = 0; i < kFullText.Count(); ++i) kinds.Add(kFullText[i]);
    return kinds;
}

// ---- entries

void MSSQLParser::RecognizeExpression(L& l) { RExpression(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildExpression() { return BExpr(); }
void MSSQLParser::RecognizeCondition(L& l) { RCondition(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildCondition() { return BCondition(); }
// A value and an expression are the same grammar in this dialect, so both pairs of entries lead to
// RExpression and BExpr.
void MSSQLParser::RValue(L& l) { RExpression(l); }
std::unique_ptr<TastNode> MSSQLParser::BValue() { return BExpr(); }

// ---- identifiers and names

void MSSQLParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

std::unique_ptr<TastTokenIdentifier> MSSQLParser::BuildIdentifier() {
    // The quote marks are stripped and remembered as a flag: [Order Details] and "Order Details"
    // give the same text with the flag set. Keywords that may stand as names take the default
    // branch, unquoted and in the spelling they were typed in.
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
    // The lookahead cannot tell the last name from a qualifier, so the loop is also tried on the
    // last one and that reading ends at the missing dot. For dbo.f one loop turn reads dbo and its
    // dot, and f is read after the loop.
    Loop(l, Sets().IdentifierStart, [this](L& l) {
        RecognizeIdentifier(l);
        Expect(l, msDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> MSSQLParser::BMultiPartName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    // The part is held in a local until its dot has been taken. LoopAgain answers once per
    // recorded turn, and the last name lies outside the loop, so the name has one part at least.
    while (LoopAgain()) {
        auto part = BuildIdentifier();
        TakeToken(msDot);
        name->AddPart(std::move(part));
    }
    name->AddPart(BuildIdentifier());
    return name;
}

void MSSQLParser::RNamePart(L& l) {
    // The second alternative only looks at the dot and consumes nothing; it stands for an empty
    // part. The caller reads the dot in both cases.
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, {msDot, [](L&) {}}});
}

void MSSQLParser::BNamePartInto(TSQLQualifiedName& name) {
    // An empty part is added as an identifier without text instead of being skipped, so the later
    // parts keep their positions: db..t has three parts, not two.
    if (TakeAlternative(2) == 0)
        name.AddPart(BuildIdentifier());
    else
        name.AddPart(TastTokenIdentifier::CreateWith(GetContext(), false, std::string()));
}

// [ [ [ [ NamePart . ] NamePart . ] NamePart . ] Identifier . ] ColumnName
void MSSQLParser::RColumnReference(L& l) {
    // A plain column ("x" before "," say) does not enter the qualifiers.
    Option(l, {Sets().ColumnStart, Sets().QualifierNext}, [this](L& l) {
        // The deeper an option lies, the further left its part stands. For db..t.c three options
        // are taken and the fourth is not, which gives the parts db, an empty one, t and the
        // column c. With all four taken a column has four qualifiers.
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
        // The part next to the column has to be a real name. The forms t.c and s.t.c fit, while
        // t..c does not, because after t and its dot an identifier is required here.
        RecognizeIdentifier(l);
        Expect(l, msDot);
    });
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                     TW_TOKEN_ALT(msIDENTITYCOL), TW_TOKEN_ALT(msROWGUIDCOL)});
}

std::unique_ptr<TSQLObjectColumn> MSSQLParser::BColumnReference() {
    auto col = Make<TSQLObjectColumn>(GetContext());
    // The options are asked from the outermost to the innermost, as RColumnReference recorded
    // them, but the innermost branch adds its part first, so the parts still arrive from left to
    // right.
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
            // Stored as a keyword token in a fixed spelling, unlike the identifiers that
            // BuildIdentifier makes. RowGUIDCol below is handled the same way.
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
    // One position can reach this rule by several ways. In a predicate that starts with '(' both
    // the bracketed condition and the bracketed operand go on to read an expression at the next
    // token, so the rule runs under a memo key of its own.
    Memo(l, MemoValue, [this](L& l) {
        RAdditive(l);
        Loop(l, kBitwiseFirst, [this](L& l) {
            ExpectOneOf(l, kBitwiseOps);
            RAdditive(l);
        });
    });
}

void MSSQLParser::RAdditive(L& l) {
    RMultiplicative(l);
    // The '&' shares this level with + and -, so a & b + c groups as (a & b) + c, from left to
    // right.
    Loop(l, kAdditiveFirst, [this](L& l) {
        ExpectOneOf(l, kAdditiveOps);
        RMultiplicative(l);
    });
}

void MSSQLParser::RMultiplicative(L& l) {
    RUnary(l);
    // A '*' after an operand need not be a multiplication. In Select Top 5 * From t the loop tries
    // 5 * and fails, because From starts no operand; the reading that left the loop before the
    // star goes on and takes it as the select list.
    Loop(l, kMultiplicativeFirst, [this](L& l) {
        ExpectOneOf(l, kMultiplicativeOps);
        RUnary(l);
    });
}

void MSSQLParser::RUnary(L& l) {
    Alternatives(l, {{kUnaryFirst,
                      [this](L& l) {
                          // A run of signs recurses here once per sign, without passing through
                          // the other levels, and so goes through Nest.
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, kUnaryOps);
                              RUnary(l);
                          });
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

namespace {

// Takes over both operands and makes the operator node from its text, so the three levels differ
// only in their operator lists and in the level they call below.
Node BuildBinaryLevel(TvtBaseSQLContext* c, Node left, const std::string& op, Node right) {
    return TSQLExpressionOperatorBinary::CreateWith(c, std::move(left), TSQLOperator::CreateWithText(c, op),
                                                    std::move(right));
}

}  // namespace

Node MSSQLParser::BExpr() {
    // Folding from the left makes the operators left-associative: a - b - c becomes (a - b) - c.
    // Since tighter levels are built first, a | b + c * 2 becomes a | (b + (c * 2)).
    Node result = BAdditive();
    while (LoopAgain()) {
        // The operator and the right operand are taken in separate statements on purpose. Both
        // advance the replay, and C++ does not fix the order in which the arguments of one call
        // are evaluated. The two levels below follow the same pattern.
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
    // Alternative 0 is the signed form. The sign is taken first and the operand is set after the
    // recursive call, so - ~ x becomes a minus over a tilde over x.
    const std::string op = TakeOneOf(kUnaryOps).Text;
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BUnary());
    return prefix;
}

// QueryExpression [ ORDER BY ... ]: the body of sub-queries, derived tables
// and common table expressions.
void MSSQLParser::RSubSelectStatement(L& l) {
    // A leading WITH clause, COMPUTE, FOR and OPTION are read by RSelectStatement and not here, so
    // a sub-query that contains them at its own level is not recognised.
    RQueryExpression(l);
    Option(l, msORDER, [this](L& l) { ROrderByClause(l); });
}

void MSSQLParser::RPrimary(L& l) {
    const KindSets& s = Sets();
    // The position in this list is the number BPrimary switches on, from 0 to 11. An alternative
    // inserted in the middle moves the later case numbers, the count given to TakeAlternative and
    // the offset used for the parameters. The '(' stands twice: alternative 0 brackets an
    // expression, alternative 4 a sub-query.
    Alternatives(l, {{msLParen,
                      [this](L& l) {
                          Expect(l, msLParen);
                          RExpression(l);
                          Expect(l, msRParen);
                      }},
                     {s.ConstantStart, [this](L& l) { RConstant(l); }},
                     {s.ColumnStart, [this](L& l) { RColumnReference(l); }},
                     {{s.FunctionStart, s.CallNext},
                      [this](L& l) {
                          // The lookahead covers two tokens, so a plain column as in x + 1 does
                          // not enter this branch. A qualified one such as t.x does, and the
                          // reading ends when no '(' follows the name.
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
    // COLLATE is read after the alternatives, so it can follow a column, a call or brackets alike.
    // It binds tighter than the operators: in a + b Collate n it belongs to b.
    Option(l, msCOLLATE, [this](L& l) {
        Expect(l, msCOLLATE);
        RecognizeIdentifier(l);
    });
}

Node MSSQLParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    Node result;
    // Kept in a variable because the default branch needs it again: 9, 10 and 11 index the three
    // parameter kinds.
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
            // The option for OVER was recorded after the call itself, so the call has to be
            // complete before TakeOption is asked. BOverClause then takes the finished call over
            // and wraps it.
            result = TakeOption() ? BOverClause(std::move(call)) : std::move(call);
            break;
        }
        case 4: {
            TakeToken(msLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubSelectStatement());
            TakeToken(msRParen);
            result = std::move(e);
            break;
        }
        case 5: result = BCase(); break;
        case 6: result = BCast(); break;
        case 7: result = BConvert(); break;
        case 8: result = BDatePartCall(); break;
        default: {
            static const int kinds[] = {msQuestionParameter, msColonParameter, msAtParameter};
            const TvtToken& t = TakeToken(kinds[alt - 9]);
            auto p = Make<TSQLExpressionParameter>(c);
            // The first character becomes the prefix and the rest the name: @id is split into @
            // and id. A one-character token, such as a bare question mark, leaves Name unset.
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, t.Text.substr(0, 1)));
            if (t.Text.size() > 1) p->Name.Set(MakeToken(c, t.Text.substr(1)));
            result = std::move(p);
            break;
        }
    }
    // The tokens of COLLATE are taken whether or not the node has the matching extender, because
    // later decisions would otherwise be read out of step. The name is attached only when the
    // extender is there.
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
    // Fourteen alternatives, whose order matches the cases 0 to 13 of BConstant. The system
    // variables form a single alternative although they are many kinds, so both passes go through
    // the set and not through an index.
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
    // Keywords are stored in a fixed spelling, so NULL and null both give Null, while a system
    // variable keeps the text that was typed. Hexadecimal numbers are entered as numbers, date
    // escapes as strings.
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
            // The scanner's two tokens are joined into one text: @@ and RowCount become
            // @@RowCount, a single token in the tree.
            k->Add(MakeToken(c, "@@" + TakeTokenInSet(Sets().AtAtName).Text));
            break;
        }
    }
    return k;
}

// ---- function calls, CASE, CAST, CONVERT, date functions, data types

void MSSQLParser::RFunctionCall(L& l) {
    // CHAR and NCHAR are also names, so Char(65) opens both readings of the function name, the
    // keyword one and the multi-part one. Left and Right are not in IdentifierStart and can be
    // read here only as keywords.
    Alternatives(l, {{{msALL, msDISTINCT, msLEFT, msRIGHT, msCHAR, msNCHAR, msCOALESCE, msNULLIF},
                      [this](L& l) { ExpectOneOf(l, kKeywordFunctions); }},
                     {Sets().IdentifierStart, [this](L& l) { RMultiPartName(l); }}});
    Expect(l, msLParen);
    Alternatives(l, {TW_TOKEN_ALT(msStar),
                     {Sets().ArgumentStart, [this](L& l) {
                          // The third alternative consumes nothing and means "no quantifier";
                          // BFunctionCall relies on its number, 2. In Count(Distinct (x)) the word
                          // can also be read as a function name, which comes in through this third
                          // alternative.
                          Alternatives(l, {TW_TOKEN_ALT(msALL), TW_TOKEN_ALT(msDISTINCT),
                                           {Sets().ArgumentStart, [](L&) {}}});
                          // The list is optional, so f() is accepted. A quantifier with nothing
                          // behind it, as in f(All), passes this rule as well.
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
        // The keyword decides the name, which takes its spelling from the table instead of from
        // the typed text. AddBuiltin marks these names apart from the parts that BMultiPartName
        // adds.
        for (int i = 0; i < kKeywordFunctions.Count(); ++i)
            if (kKeywordFunctions[i] == t.Kind) name->AddBuiltin(kKeywordFunctionNames[i]);
    } else {
        name = BMultiPartName();
    }
    TakeToken(msLParen);
    if (TakeAlternative(2) == 0) {
        TakeToken(msStar);
        TakeToken(msRParen);
        // A call with a star, such as Count(*), becomes an aggregate node that has a name and no
        // arguments; the star itself is not stored. The closing bracket is taken here because this
        // branch returns early.
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    const int quantifier = TakeAlternative(3);
    if (quantifier == 0) TakeToken(msALL);
    if (quantifier == 1) TakeToken(msDISTINCT);
    std::unique_ptr<TSQLExpressionsList> args;
    // Without arguments args stays null, and MakeCallExpression receives that null for a call such
    // as GetDate().
    if (TakeOption()) args = BExpressionList();
    TakeToken(msRParen);
    return MakeCallExpression(c, std::move(name),
                              quantifier == 0   ? TvtCallQuantifier::All
                              : quantifier == 1 ? TvtCallQuantifier::Distinct
                                                : TvtCallQuantifier::None,
                              std::move(args));
}

// OVER ( [ PARTITION BY e, ... ] [ ORDER BY item, ... ] )
void MSSQLParser::ROverClause(L& l) {
    Expect(l, msOVER);
    Expect(l, msLParen);
    // Both parts are optional and their order is fixed, so Over () is accepted and ORDER BY before
    // PARTITION BY is not.
    Option(l, msPARTITION, [this](L& l) {
        Expect(l, msPARTITION);
        Expect(l, msBY);
        RExpressionList(l);
    });
    Option(l, msORDER, [this](L& l) {
        Expect(l, msORDER);
        Expect(l, msBY);
        // BOverClause replays this list by hand, so a change to the form of an item in
        // ROrderByItem has to be repeated in the loop there.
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
    // The window has no node class of its own here: the call, the words and the lists go into one
    // flat node list in the order in which they are written. The call goes in first because it was
    // built before OVER was reached.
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
        // Each turn moves the first expression out of the list, so the count falls to zero and the
        // condition ends the loop; i only tells whether a comma is due. For a, b, c the commas are
        // added at i = 1 and i = 2.
        for (int i = 0; list->GetCount() > 0; ++i) {
            if (i > 0) nodes.AddSymbol(",");
            nodes.AddNode(list->Extract(0), true, 2);
        }
    }
    if (TakeOption()) {
        TakeToken(msORDER);
        TakeToken(msBY);
        // The flag follows partition: true when ORDER comes after the PARTITION BY list, false
        // when it comes right after the opening bracket.
        nodes.AddKeyword("Order", partition, 2);
        nodes.AddKeyword("By", true, 2);
        auto order = Make<TSQLOrderByClause>(c);
        // The recogniser reads the first item outside its loop, so LoopAgain must not be asked on
        // the first pass; the short circuit of || sees to that. With two items LoopAgain is asked
        // twice, for yes and then no.
        for (bool first = true; first || LoopAgain(); first = false) {
            if (!first) TakeToken(msComma);
            Node expr = BExpr();
            bool descending = false;
            // No word and ASC both leave descending false, so the tree does not tell x from x Asc.
            if (TakeOption()) descending = TakeOneOf({msASC, msDESC}).Kind == msDESC;
            order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending));
        }
        nodes.AddNode(std::move(order), true, 2);
    }
    TakeToken(msRParen);
    nodes.AddSymbol(")");
    return e;
}

void MSSQLParser::RCast(L& l) {
    Expect(l, msCAST);
    Expect(l, msLParen);
    // The expression grammar has no alias of its own, so the AS after the operand can only
    // introduce the target type.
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
    // The type comes first and the value second, the reverse of CAST. The style has to be an
    // integer token, as in Convert(Char(10), d, 120); an expression or a signed number is not
    // accepted there.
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
    // The date part is a plain word such as day in DateAdd(day, 1, d). Only msIdentifier fits, so
    // a bracketed or quoted name is refused. The number of further arguments is not checked, and
    // none at all is accepted.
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
    // Looks the token's kind up in the list and takes the name at the same index, so dateadd and
    // DATEADD both give DateAdd.
    for (int i = 0; i < kDateFunctions.Count(); ++i)
        if (kDateFunctions[i] == t.Kind) name->AddPart(TastTokenIdentifier::CreateWith(c, false, kDateFunctionNames[i]));
    f->Name.Set(std::move(name));
    TakeToken(msLParen);
    TastNodeWithList& args = f->EnsureArguments();
    // The date part goes in as a builtin word and not as a column expression like the arguments
    // after it.
    args.AddBuiltin(TakeToken(msIdentifier).Text);
    while (LoopAgain()) {
        TakeToken(msComma);
        args.Add(BExpr());
    }
    TakeToken(msRParen);
    return f;
}

void MSSQLParser::RDataType(L& l) {
    // Several forms may open at once. Char is also an ordinary name, so Char(10) fits alternative
    // 0 and alternative 3. Plain Binary is read by alternative 0, since the last one insists on
    // VARYING.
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
                          // NATIONAL is optional but CHAR or CHARACTER is not, so this covers
                          // Char, Character Varying and National Char Varying among others.
                          Option(l, msNATIONAL, [this](L& l) { Expect(l, msNATIONAL); });
                          Alternatives(l, {TW_TOKEN_ALT(msCHAR), TW_TOKEN_ALT(msCHARACTER)});
                          Option(l, msVARYING, [this](L& l) { Expect(l, msVARYING); });
                      }},
                     {msBINARY, [this](L& l) {
                          Expect(l, msBINARY);
                          Expect(l, msVARYING);
                      }}});
    // The size is read after the alternatives and so applies to each of the forms: one integer for
    // a length, two for precision and scale, as in Decimal(10, 2). Whether the type takes a size
    // is not checked.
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
        // A type name may have several parts, for a type that belongs to a schema.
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
            // Kept because the next word needs it: the flag given with Char or Character is true
            // when National stands before it and false when it opens the type.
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
    // The brackets, numbers and comma join the same flat token list as the type's words, so
    // Decimal(10, 2) is one name followed by five tokens.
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

void MSSQLParser::RPredicate(L& l) {
    // While FullExpressions is off, the predicate may start with its tail, so that set is wider.
    // Both sets contain '(', because (a + b) > 1 opens with a bracket that belongs to the operand;
    // it is tried beside the bracketed condition of alternative 0.
    const TvtKindSet& operandStart = FullExpressions ? Sets().ExpressionStart : Sets().LoosePredicateStart;
    Alternatives(l, {{msLParen,
                      [this](L& l) {
                          Expect(l, msLParen);
                          RCondition(l);
                          Expect(l, msRParen);
                      }},
                     {operandStart,
                      [this](L& l) {
                          // None closes the reading without an operand when full expressions are
                          // required, yet its number stays 0. BPredicate can therefore take 0 as
                          // "no operand" without asking for the mode.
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
                          // The searched column is a column reference or a star, and the text a
                          // string literal; a parameter is not accepted in its place.
                          Alternatives(l, {{Sets().ColumnStart, [this](L& l) { RColumnReference(l); }},
                                           TW_TOKEN_ALT(msStar)});
                          Expect(l, msComma);
                          ExpectOneOf(l, kStrings);
                          Expect(l, msRParen);
                      }}});
}

namespace {

// These sets of one kind exist as objects so that a version or mode test can choose between them
// and the empty set None.
const TvtKindSet kEqSet{msEq};
const TvtKindSet kStarSet{msStar};
const TvtKindSet kFalseSet{msFALSE};
const TvtKindSet kTrueSet{msTRUE};
const TvtKindSet kUnknownSet{msUNKNOWN};

}  // namespace

void MSSQLParser::RPredicateTail(L& l) {
    const KindSets& s = Sets();
    // Only in this mode may = be followed by TRUE or FALSE as a keyword constant. The next
    // alternative also starts with = and can read the same word as a column name, because both
    // words may stand as names.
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
                                                // ALL can also open an expression as a function
                                                // name. In x > All (Select ...) that reading ends at
                                                // Select, which does not start an argument.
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
                          // Before version 9 the three truth tests get the empty set, which leaves
                          // IS [ NOT ] NULL. Their numbers 1 to 3 do not move, so BPredicateTail
                          // needs no version test.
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
                          // NOT opens this alternative and the two after it at the same time; the
                          // word behind NOT decides which reading lives on. The option's decision
                          // is recorded inside the chosen alternative, so the builder asks for it
                          // there.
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
                          // An expression contains no AND outside brackets, so the first AND
                          // belongs to BETWEEN. In x Between 1 And 2 And y = 3 the upper bound is
                          // 2, and the second AND is left to the condition.
                          RExpression(l);
                          Expect(l, msAND);
                          RExpression(l);
                      }},
                     {{msNOT, msIN}, [this](L& l) {
                          Option(l, msNOT, [this](L& l) { Expect(l, msNOT); });
                          Expect(l, msIN);
                          Expect(l, msLParen);
                          // A '(' may open a bracketed query or a bracketed value, so In ((a + 1),
                          // 2) enters both branches. The first ends at a, since no query starts
                          // there.
                          Alternatives(l, {{{msSELECT, msLParen}, [this](L& l) { RSubSelectStatement(l); }},
                                           {Sets().ExpressionStart, [this](L& l) { RExpressionList(l); }}});
                          Expect(l, msRParen);
                      }}});
}

void MSSQLParser::RComparisonOperator(L& l) {
    // *= and =* (outer joins in WHERE) were dropped after SQL Server 2000.
    const bool oldOuterJoins = VersionNumber <= 8;
    // Three alternatives, numbered as in BComparisonOperator. For a =* b the first one takes the =
    // as well, but its reading ends because no operand starts with a star. From version 9 on the
    // last two are closed.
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

Node MSSQLParser::BPredicate() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: {
            TakeToken(msLParen);
            Node inner = BCondition();
            TakeToken(msRParen);
            return Wrap<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: {
            // A null operand stands for a predicate typed without its left side. It is handed to
            // BPredicateTail, which puts it into the node unchanged, so code that walks the tree
            // has to expect an empty operand there.
            Node operand = TakeAlternative(2) == 0 ? nullptr : BExpr();
            return BPredicateTail(std::move(operand));
        }
        case 2: {
            TakeToken(msEXISTS);
            TakeToken(msLParen);
            auto exists = Make<TSQLExpressionExists>(c);
            exists->SubQuery.Set(BSubSelectStatement());
            TakeToken(msRParen);
            return exists;
        }
        default: {
            auto item = Make<TSQLExpressionFulltextSearchItem>(c);
            const bool contains = TakeOneOf(kFullText).Kind == msCONTAINS;
            item->PredicateKeyword.Set(TastToken::CreateWithText<TastTokenKeyword>(c, contains ? "Contains" : "FreeText"));
            TakeToken(msLParen);
            // A star leaves Column unset, which is how the node says that the search covers all
            // columns.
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
    // The outer join operators are two tokens in the source but one operator text in the tree, so
    // they are written back without a space inside.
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
    // Six alternatives in the order of RPredicateTail: the truth comparison, comparison, IS, LIKE,
    // BETWEEN and IN. The operand was built before this call because it precedes the tail in the
    // token order.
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
            // The operator comes first in the source and is therefore built before the branch is
            // asked for. Both kinds of node receive the same operand and operator; they differ in
            // the right side, a quantified sub-query or an expression.
            auto op = BComparisonOperator();
            if (TakeAlternative(2) == 1) {
                // Read as a bare alternative number and not with TakeOneOf, because the index
                // itself is wanted: it selects the token here and is stored as the quantifier
                // below.
                const int q = TakeAlternative(kQuantifiers.Count());
                TakeToken(kQuantifiers[q]);
                TakeToken(msLParen);
                auto comp = TSQLExpressionCompWithSubQuery::CreateWith<TSQLExpressionCompWithSubQuery>(
                    c, std::move(operand), std::move(op));
                comp->SubQuery.Set(BSubSelectStatement());
                TakeToken(msRParen);
                comp->Quantifier = static_cast<unsigned char>(q);
                return comp;
            }
            auto bin = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
            bin->Right.Set(BExpr());
            return bin;
        }
        case 2: {
            TakeToken(msIS);
            // NOT is recorded before the kind of the test, so it waits in a local until the node's
            // class is known.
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
            // NOT precedes LIKE in the source, so its option has to be replayed before the pattern
            // is built.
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
            // The two forms of IN have different node classes, so NOT is read into a local before
            // the branch and set on whichever node is made. The closing bracket is taken in each
            // branch.
            if (TakeAlternative(2) == 0) {
                auto in = Make<TSQLExpressionInSubQuery>(c);
                in->Operand.Set(std::move(operand));
                in->SubQuery.Set(BSubSelectStatement());
                in->Negated = negated;
                TakeToken(msRParen);
                return in;
            }
            auto in = Make<TSQLExpressionInSet>(c);
            in->Operand.Set(std::move(operand));
            in->Values.Set(BExpressionList());
            in->Negated = negated;
            TakeToken(msRParen);
            return in;
        }
    }
}

// ---- SELECT statements

namespace {

struct StatementSets {
    TvtKindSet NameStart;         // an Identifier start or '.'
    TvtKindSet AliasStart;        // an Identifier start or a string
    TvtKindSet ItemAliasStart;    // ... or AS
    TvtKindSet TableSourceStart;
    TvtKindSet PlainSourceStart;  // a TableSource start but OPENQUERY
    TvtKindSet TableHint;         // the hints written as one keyword
    TvtKindSet QueryStart;        // '(' or SELECT

    // Extends copies of the expression sets, so s has to be complete. TableSourceStart is
    // PlainSourceStart plus OPENQUERY, the split by which RTableSource chooses between its two
    // alternatives.
    explicit StatementSets(const KindSets& s) {
        NameStart = s.IdentifierStart;
        NameStart.Add(msDot);
        AliasStart = s.IdentifierStart;
        AliasStart.Add(msString).Add(msNationalString);
        ItemAliasStart = AliasStart;
        ItemAliasStart.Add(msAS);
        PlainSourceStart = NameStart;
        PlainSourceStart.Add(msLParen).Add(msAtAt).Add(msCONTAINSTABLE).Add(msFREETEXTTABLE);
        TableSourceStart = PlainSourceStart;
        TableSourceStart.Add(msOPENQUERY);
        QueryStart = {msLParen, msSELECT};
    }
};

const StatementSets& Statement() {
    // Calls Sets() at first use, which ensures that the expression sets exist before they are
    // copied.
    static const StatementSets sets(Sets());
    return sets;
}

const TvtKinds kComputeFunctions{msAVG, msCOUNT, msMAX, msMIN, msSTDEV, msSTDEVP, msVAR, msVARP, msSUM};
const TvtKinds kJoinHints{msLOOP, msHASH, msMERGE, msREMOTE};
const TvtKinds kXmlModes{msRAW, msAUTO, msEXPLICIT};
const char* const kXmlModeNames[] = {"Raw", "Auto", "Explicit"};
const TvtKinds kFullTextTables{msCONTAINSTABLE, msFREETEXTTABLE};
const TvtKinds kGroupingModes{msCUBE, msROLLUP};
// This list, kTableHintNames and kTableHintFirst hold the same fourteen hints. The names are found
// by index, so the first two must keep the same order; the third is the lookahead and needs a new
// hint as well.
const TvtKinds kTableHints{msFASTFIRSTROW, msHOLDLOCK,        msNOLOCK,         msPAGLOCK, msREADCOMMITTED,
                           msREADPAST,     msREADUNCOMMITTED, msREPEATABLEREAD, msROWLOCK, msSERIALIZABLE,
                           msTABLOCK,      msTABLOCKX,        msUPDLOCK,        msXLOCK};
const char* const kTableHintNames[] = {"FastFirstRow", "HoldLock",       "NoLock",  "PagLock",  "ReadCommitted",
                                       "ReadPast",     "ReadUncommitted", "RepeatableRead", "RowLock", "Serializable",
                                       "TabLock",      "TabLockX",       "UpdLock", "XLock"};
const TvtKindSet kTableHintFirst{msFASTFIRSTROW, msHOLDLOCK,        msNOLOCK,         msPAGLOCK, msREADCOMMITTED,
                                 msREADPAST,     msREADUNCOMMITTED, msREPEATABLEREAD, msROWLOCK, msSERIALIZABLE,
                                 msTABLOCK,      msTABLOCKX,        msUPDLOCK,        msXLOCK};
const TvtKindSet kSetOperatorFirst{msUNION, msEXCEPT, msINTERSECT};

// The query hints of OPTION ( ... ): a first keyword and what may follow it.
struct QueryHintForm {
    // First opens the hint and Next lists the words that may follow it. NextTexts is read with the
    // same index as Next and has room for three, the number that Hash uses.
    int First;
    const char* FirstText;
    TvtKinds Next;                   // empty: an integer follows
    const char* NextTexts[3];
};
// The row number is the decision that RQueryHint records and BQueryHintInto reads back, so both
// passes follow a changed table without further edits. Fast and MaxDop have an empty Next and take
// an integer.
const QueryHintForm kQueryHints[] = {
    {msHASH, "Hash", {msGROUP, msUNION, msJOIN}, {"Group", "Union", "Join"}},
    {msORDER, "Order", {msGROUP}, {"Group"}},
    {msCONCAT, "Concat", {msUNION}, {"Union"}},
    {msMERGE, "Merge", {msUNION, msJOIN}, {"Union", "Join"}},
    {msLOOP, "Loop", {msJOIN}, {"Join"}},
    {msFAST, "Fast", {}, {}},
    {msFORCE, "Force", {msORDER}, {"Order"}},
    {msMAXDOP, "MaxDop", {}, {}},
    {msROBUST, "Robust", {msPLAN}, {"Plan"}},
    {msKEEP, "Keep", {msPLAN}, {"Plan"}},
    {msKEEPFIXED, "KeepFixed", {msPLAN}, {"Plan"}},
    {msEXPAND, "Expand", {msVIEWS}, {"Views"}},
};
constexpr int kQueryHintCount = static_cast<int>(sizeof(kQueryHints) / sizeof(kQueryHints[0]));

template <class T>
T* ExtenderOf(const TastNode& node) {
    // Gives null when the node has no extender of the type T. Callers test for that but take the
    // clause's tokens in either case.
    return dynamic_cast<T*>(node.GetExtender());
}

}  // namespace

void MSSQLParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildSelectStatement() { return BStatement(); }
void MSSQLParser::RecognizeQualifiedName(L& l) { RQualifiedName(l); }
std::unique_ptr<TSQLQualifiedName> MSSQLParser::BuildQualifiedName() { return BQualifiedName(); }
void MSSQLParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildSelectItem() { return BSelectItem(); }
void MSSQLParser::RecognizeFromSource(L& l) { RTableSource(l); }
std::unique_ptr<TastNode> MSSQLParser::BuildFromSource() { return BTableSource(); }

// [ WITH cte, ... ] QueryExpression [ ORDER BY ] [ COMPUTE ] [ FOR ] [ OPTION ] [ ; ] { GO }
void MSSQLParser::RSelectStatement(L& l) {
    // The clauses are optional one by one, but their order is fixed, and BStatement asks for the
    // same options in the same order. A clause added here needs its TakeOption at the same place
    // there.
    Option(l, msWITH, [this](L& l) { RWithClause(l); });
    RQueryExpression(l);
    Option(l, msORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, msCOMPUTE, [this](L& l) { RComputeClause(l); });
    Option(l, msFOR, [this](L& l) { RForClause(l); });
    Option(l, msOPTION, [this](L& l) { ROptionClause(l); });
    Option(l, msSemicolon, [this](L& l) { Expect(l, msSemicolon); });
    Loop(l, msGO, [this](L& l) { Expect(l, msGO); });
}

Node MSSQLParser::BStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    // BWithClause returns a general node pointer but creates a TSQLWithClause, which is what makes
    // the downcast valid. Ownership passes through release() straight into the new pointer.
    if (TakeOption()) st->WithClause.Set(std::unique_ptr<TSQLWithClause>(static_cast<TSQLWithClause*>(BWithClause().release())));
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    // COMPUTE, FOR and OPTION have no place in the common statement node and are kept in its
    // extender. Their builders run even without an extender, because their tokens and decisions
    // have to be used up.
    auto* ext = ExtenderOf<TMSSQLSelectStatementExtender>(*st);
    if (TakeOption()) {
        auto compute = BComputeClause();
        if (ext) ext->Compute.Set(std::unique_ptr<TSQLComputeClause>(static_cast<TSQLComputeClause*>(compute.release())));
    }
    // FOR and OPTION change what the statement returns: they stay with it.
    if (TakeOption()) {
        auto f = BForClause();
        if (ext) ext->ForClause.Set(std::move(f));
    }
    if (TakeOption()) {
        auto o = BOptionClause();
        if (ext) ext->OptionClause.Set(std::move(o));
    }
    // The semicolon and the GO lines are consumed but leave no trace in the tree.
    if (TakeOption()) TakeToken(msSemicolon);
    while (LoopAgain()) TakeToken(msGO);
    return st;
}

void MSSQLParser::RWithClause(L& l) {
    Expect(l, msWITH);
    RCommonTableExpression(l);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RCommonTableExpression(l);
    });
}

Node MSSQLParser::BWithClause() {
    auto with = Make<TSQLWithClause>(GetContext());
    TakeToken(msWITH);
    with->Add(BCommonTableExpression());
    while (LoopAgain()) {
        TakeToken(msComma);
        with->Add(BCommonTableExpression());
    }
    return with;
}

// name [ ( alias, ... ) ] AS ( SubSelectStatement )
void MSSQLParser::RCommonTableExpression(L& l) {
    RecognizeIdentifier(l);
    // The column names of a common table expression are optional and use the alias rule, so
    // strings are accepted there as well as identifiers.
    Option(l, msLParen, [this](L& l) {
        Expect(l, msLParen);
        RAliasList(l);
        Expect(l, msRParen);
    });
    Expect(l, msAS);
    Expect(l, msLParen);
    RSubSelectStatement(l);
    Expect(l, msRParen);
}

Node MSSQLParser::BCommonTableExpression() {
    auto item = Make<TSQLWithClauseItem>(GetContext());
    item->Name.Set(BuildIdentifier());
    if (TakeOption()) {
        TakeToken(msLParen);
        item->ColumnAliases.Set(BAliasList());
        TakeToken(msRParen);
    }
    TakeToken(msAS);
    TakeToken(msLParen);
    item->Statement.Set(BSubSelectStatement());
    TakeToken(msRParen);
    return item;
}

void MSSQLParser::RAliasList(L& l) {
    RAlias(l);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RAlias(l);
    });
}

void MSSQLParser::RAlias(L& l) {
    // An alias may be a string literal, as in Sum(x) As 'Total'; BAliasInto then stores a string
    // token in Name where it otherwise stores an identifier.
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                     {kStringFirst, [this](L& l) { ExpectOneOf(l, kStrings); }}});
}

std::unique_ptr<TastAliasExpressionsList> MSSQLParser::BAliasList() {
    auto list = Make<TastAliasExpressionsList>(GetContext());
    // The first alias is read outside the recogniser's loop, hence LoopAgain is skipped on the
    // first pass. The list holds at least one alias.
    for (bool first = true; first || LoopAgain(); first = false) {
        if (!first) TakeToken(msComma);
        auto alias = Make<TSQLAliasExpression>(GetContext());
        BAliasInto(*alias);
        list->Add(std::move(alias));
    }
    return list;
}

void MSSQLParser::BAliasInto(TSQLAliasExpression& alias) {
    if (TakeAlternative(2) == 0)
        alias.Name.Set(BuildIdentifier());
    else
        alias.Name.Set(BStringLiteral());
}

// QueryTerm { ( UNION [ ALL ] | EXCEPT | INTERSECT ) QueryTerm }
void MSSQLParser::RQueryExpression(L& l) {
    // A query can be tried more than once at the same token, for instance when a '(' inside
    // another bracket opens several readings, so this rule has a memo key separate from the one
    // for values.
    Memo(l, MemoQuery, [this](L& l) {
        RQueryTerm(l);
        Loop(l, kSetOperatorFirst, [this](L& l) {
            // EXCEPT and INTERSECT came with SQL Server 2005.
            const bool sets = VersionNumber > 8;
            // The loop's own lookahead admits EXCEPT and INTERSECT in each version. Up to version
            // 8 their alternatives are closed, so the turn finds no way on and that reading ends.
            Alternatives(l, {{msUNION,
                              [this](L& l) {
                                  Expect(l, msUNION);
                                  Option(l, msALL, [this](L& l) { Expect(l, msALL); });
                              }},
                             {sets ? TvtFirst(msEXCEPT) : TvtFirst(Sets().None), [this](L& l) { Expect(l, msEXCEPT); }},
                             {sets ? TvtFirst(msINTERSECT) : TvtFirst(Sets().None),
                              [this](L& l) { Expect(l, msINTERSECT); }}});
            RQueryTerm(l);
        });
    });
}

void MSSQLParser::BQueryExpression(TSQLSubQueryExpressions& chain) {
    // The members form a flat chain in written order, and no operator binds tighter than another.
    // For a Union All b Except c the chain holds a, then b with Union and All set, then c with
    // Except.
    chain.AddMember(BQueryTerm());
    while (LoopAgain()) {
        std::string op;
        bool all = false;
        switch (TakeAlternative(3)) {
            case 0:
                TakeToken(msUNION);
                op = "Union";
                if (TakeOption()) {
                    TakeToken(msALL);
                    all = true;
                }
                break;
            case 1:
                TakeToken(msEXCEPT);
                op = "Except";
                break;
            default:
                TakeToken(msINTERSECT);
                op = "Intersect";
                break;
        }
        // The operator is stored on the term to its right, which does not exist until the operator
        // has been taken; op and all hold the values until then. The first member is added without
        // an operator.
        auto term = BQueryTerm();
        term->SetOperator = op;
        term->All = all;
        chain.AddMember(std::move(term));
    }
}

void MSSQLParser::RQueryTerm(L& l) {
    Alternatives(l, {{msSELECT, [this](L& l) { RQuerySpecification(l); }},
                     {msLParen, [this](L& l) {
                          Expect(l, msLParen);
                          RQueryExpression(l);
                          Expect(l, msRParen);
                      }}});
}

std::unique_ptr<TSQLSubQueryExpression> MSSQLParser::BQueryTerm() {
    if (TakeAlternative(2) == 0) return BQuerySpecification();
    TakeToken(msLParen);
    // A bracketed term becomes a chain nested in the outer one, even when it holds a single
    // SELECT, so the brackets can be told from the tree.
    auto group = Make<TSQLSubQueryExpressions>(GetContext());
    BQueryExpression(*group);
    TakeToken(msRParen);
    return group;
}

std::unique_ptr<TSQLSubSelectStatement> MSSQLParser::BSubSelectStatement() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    return st;
}

void MSSQLParser::ROrderByClause(L& l) { RValueOrderBy(l); }
std::unique_ptr<TSQLOrderByClause> MSSQLParser::BOrderByClause() { return BValueOrderBy(); }

// COMPUTE f ( e ) { , f ( e ) } [ BY e { , e } ]
void MSSQLParser::RComputeItem(L& l) {
    ExpectOneOf(l, kComputeFunctions);
    Expect(l, msLParen);
    RExpression(l);
    Expect(l, msRParen);
}

void MSSQLParser::RComputeClause(L& l) {
    Expect(l, msCOMPUTE);
    // The first item is read before the loop, so COMPUTE needs one function at least. Each
    // function takes exactly one expression; the BY list applies to the whole clause.
    RComputeItem(l);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RComputeItem(l);
    });
    Option(l, msBY, [this](L& l) {
        Expect(l, msBY);
        RExpressionList(l);
    });
}

Node MSSQLParser::BComputeClause() {
    TvtBaseSQLContext* c = GetContext();
    auto clause = Make<TSQLComputeClause>(c);
    for (bool first = true; first || LoopAgain(); first = false) {
        // The first item follows COMPUTE and the later ones follow a comma, so one loop serves
        // both. The test of first also keeps LoopAgain from being asked too early.
        TakeToken(first ? msCOMPUTE : msComma);
        auto item = Make<TSQLComputeItem>(c);
        auto name = Make<TSQLQualifiedName>(c);
        // The function name keeps the spelling that was typed, unlike the keyword functions of
        // BFunctionCall, which take theirs from a table.
        name->AddPart(TastTokenIdentifier::CreateWith(c, false, TakeOneOf(kComputeFunctions).Text));
        item->FunctionName.Set(std::move(name));
        TakeToken(msLParen);
        item->Expression.Set(BExpr());
        TakeToken(msRParen);
        clause->Add(std::move(item));
    }
    if (TakeOption()) {
        TakeToken(msBY);
        clause->ByList.Set(BExpressionList());
    }
    return clause;
}

// FOR ( BROWSE | XML ( RAW | AUTO | EXPLICIT ) [ , XMLDATA ] [ , ELEMENTS ] [ , BINARY BASE64 ] )
void MSSQLParser::RForClause(L& l) {
    Expect(l, msFOR);
    Alternatives(l, {{msBROWSE, [this](L& l) { Expect(l, msBROWSE); }},
                     {msXML, [this](L& l) {
                          Expect(l, msXML);
                          ExpectOneOf(l, kXmlModes);
                          // The three additions start with a comma, so the lookahead alone cannot
                          // tell them apart; the word after the comma does. Their order is fixed
                          // but each may be missing: For Xml Auto, Elements is recorded as no,
                          // yes, no.
                          Option(l, msComma, [this](L& l) {
                              Expect(l, msComma);
                              Expect(l, msXMLDATA);
                          });
                          Option(l, msComma, [this](L& l) {
                              Expect(l, msComma);
                              Expect(l, msELEMENTS);
                          });
                          Option(l, msComma, [this](L& l) {
                              Expect(l, msComma);
                              Expect(l, msBINARY);
                              Expect(l, msBASE64);
                          });
                      }}});
}

std::unique_ptr<TastNodeWithList> MSSQLParser::BForClause() {
    auto list = Make<TastNodeWithList>(GetContext());
    TakeToken(msFOR);
    list->AddKeyword("For");
    if (TakeAlternative(2) == 0) {
        TakeToken(msBROWSE);
        list->AddKeyword("Browse", true);
        return list;
    }
    TakeToken(msXML);
    list->AddKeyword("Xml", true);
    const TvtToken& mode = TakeOneOf(kXmlModes);
    // Finds the mode's index in kXmlModes and adds the name at that index, so both arrays have to
    // keep the same order.
    for (int i = 0; i < kXmlModes.Count(); ++i)
        if (kXmlModes[i] == mode.Kind) list->AddKeyword(kXmlModeNames[i], true);
    // The words are added in a fixed spelling to a flat list. The three options are replayed in
    // the recogniser's order, each with its own comma.
    if (TakeOption()) {
        TakeToken(msComma);
        TakeToken(msXMLDATA);
        list->AddSymbol(",");
        list->AddKeyword("XmlData", true, 2);
    }
    if (TakeOption()) {
        TakeToken(msComma);
        TakeToken(msELEMENTS);
        list->AddSymbol(",");
        list->AddKeyword("Elements", true, 2);
    }
    if (TakeOption()) {
        TakeToken(msComma);
        TakeToken(msBINARY);
        TakeToken(msBASE64);
        list->AddSymbol(",");
        list->AddKeyword("Binary", true, 2);
        list->AddKeyword("Base64", true);
    }
    return list;
}

// OPTION ( hint { , hint } )
void MSSQLParser::ROptionClause(L& l) {
    Expect(l, msOPTION);
    Expect(l, msLParen);
    RQueryHint(l);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RQueryHint(l);
    });
    Expect(l, msRParen);
}

void MSSQLParser::RQueryHint(L& l) {
    SpareList originals(*this);
    SpareList results(*this);
    // Moves the incoming way points aside, so that each form below can start again from a copy of
    // them; l is then used as the working list for one form at a time.
    originals->MoveFrom(l);
    // One alternative per hint form, in order, as Alternatives would make them.
    for (int n = 0; n < kQueryHintCount; ++n) {
        const QueryHintForm& form = kQueryHints[n];
        l.CopyFrom(*originals);
        // A form whose first keyword does not come next is passed over before its decision is
        // marked. For Hash Join only row 0 goes on.
        if (!Lookahead(l, form.First)) continue;
        MarkDecision(l, n);
        Expect(l, form.First);
        if (form.Next.Count() == 0)
            Expect(l, msInteger);
        else if (form.Next.Count() == 1)
            Expect(l, form.Next[0]);
        else
            ExpectOneOf(l, form.Next);
        // The readings that survive are collected over the forms. When no form fits, the results
        // stay empty, l ends up without way points and the recognition fails here.
        results->AddFrom(l);
    }
    l.MoveFrom(*results);
}

std::unique_ptr<TastNodeWithList> MSSQLParser::BOptionClause() {
    auto list = Make<TastNodeWithList>(GetContext());
    TakeToken(msOPTION);
    TakeToken(msLParen);
    list->AddKeyword("Option");
    list->AddSymbol("(", true);
    BQueryHintInto(*list);
    while (LoopAgain()) {
        TakeToken(msComma);
        list->AddSymbol(",");
        list->AddSpace(2);
        BQueryHintInto(*list);
    }
    TakeToken(msRParen);
    list->AddSymbol(")");
    return list;
}

void MSSQLParser::BQueryHintInto(TastNodeWithList& list) {
    // The recorded number is the row of the table, which gives both the tokens to take and the
    // words to add. TakeAlternative needs the full number of rows, including those whose lookahead
    // failed.
    const QueryHintForm& form = kQueryHints[TakeAlternative(kQueryHintCount)];
    TakeToken(form.First);
    list.AddKeyword(form.FirstText);
    if (form.Next.Count() == 0) {
        list.AddNumber(TakeToken(msInteger).Text, true);
    } else if (form.Next.Count() == 1) {
        TakeToken(form.Next[0]);
        list.AddKeyword(form.NextTexts[0], true);
    } else {
        const TvtToken& t = TakeOneOf(form.Next);
        // Several words may follow, as after Hash or Merge, so the taken kind is looked up to find
        // its text at the same index.
        for (int i = 0; i < form.Next.Count(); ++i)
            if (form.Next[i] == t.Kind) list.AddKeyword(form.NextTexts[i], true);
    }
}

// SELECT [ ALL | DISTINCT ] [ TOP e [ PERCENT ] [ WITH TIES ] ] list [ INTO name ]
// [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
void MSSQLParser::RQuerySpecification(L& l) {
    Expect(l, msSELECT);
    // The empty alternative comes first and fits before whatever token follows, so "no word" is
    // number 0, ALL is 1 and DISTINCT is 2. ALL and DISTINCT may then still be read as the start
    // of the select list.
    Alternatives(l, {{TvtFirst::Any(), [](L&) {}}, TW_TOKEN_ALT(msALL), TW_TOKEN_ALT(msDISTINCT)});
    Option(l, msTOP, [this](L& l) {
        Expect(l, msTOP);
        // The count is a full expression, so Top (@n) and Top 10 are both read here. Its end is
        // found by trying: the readings in which the count swallows a part of the select list end
        // later, when the rest no longer fits.
        RExpression(l);
        Alternatives(l, {{TvtFirst::Any(), [](L&) {}}, TW_TOKEN_ALT(msPERCENT)});
        Option(l, msWITH, [this](L& l) {
            Expect(l, msWITH);
            Expect(l, msTIES);
        });
    });
    RSelectItems(l);
    // INTO is number 0 and is closed by DenyInto; the empty alternative after it stays open. With
    // DenyInto set, a query that contains INTO fails at that word, since none of the following
    // clauses begins with it.
    Alternatives(l, {{DenyInto ? TvtFirst(Sets().None) : TvtFirst(msINTO),
                      [this](L& l) {
                          Expect(l, msINTO);
                          RMultiPartName(l);
                      }},
                     {TvtFirst::Any(), [](L&) {}}});
    Option(l, msFROM, [this](L& l) {
        Expect(l, msFROM);
        RTableReference(l);
    });
    Option(l, msWHERE, [this](L& l) {
        Expect(l, msWHERE);
        RCondition(l);
    });
    Option(l, msGROUP, [this](L& l) { RGroupByClause(l); });
    Option(l, msHAVING, [this](L& l) {
        Expect(l, msHAVING);
        RCondition(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> MSSQLParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    // The extender holds TOP and INTO, which the common select node does not have. It is looked up
    // once and may be null, so both uses test it.
    auto* ext = ExtenderOf<TMSSQLSubQuerySelectExpressionExtender>(*q);
    TakeToken(msSELECT);
    switch (TakeAlternative(3)) {
        // Number 0 falls to the default and leaves SelectMode unset, so the tree can tell a plain
        // SELECT from SELECT ALL.
        case 1:
            TakeToken(msALL);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 2:
            TakeToken(msDISTINCT);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        default: break;
    }
    if (TakeOption()) {
        TakeToken(msTOP);
        // The count is built before it is known whether PERCENT follows, and so before the class
        // of the TOP node is known. It is held here and moved into whichever node is made.
        Node count = BExpr();
        std::unique_ptr<TSQLSubQueryTopRows> top;
        if (TakeAlternative(2) == 1) {
            TakeToken(msPERCENT);
            top = Make<TSQLSubQueryTopPercent>(c);
        } else {
            top = Make<TSQLSubQueryTopRows>(c);
        }
        top->Count.Set(std::move(count));
        if (TakeOption()) {
            TakeToken(msWITH);
            TakeToken(msTIES);
            top->WithTies.Set(Make<TSQLSubQueryTopWithTies>(c));
        }
        if (ext) ext->TopPart.Set(std::move(top));
    }
    // The downcast relies on BSelectItems returning a TSQLSelectItems node, and ownership goes
    // over through release(). The GROUP BY list further down is moved in the same way.
    q->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectItems().release())));
    if (TakeAlternative(2) == 0) {
        TakeToken(msINTO);
        auto into = BMultiPartName();
        if (ext) ext->IntoTarget.Set(std::move(into));
    }
    if (TakeOption()) {
        auto from = Make<TSQLFromClause>(c);
        TakeToken(msFROM);
        BTableReference(*from);
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(msWHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByClause().release())));
    if (TakeOption()) {
        TakeToken(msHAVING);
        q->Having.Set(BCondition());
    }
    return q;
}

// GROUP BY [ ALL ] e { , e } [ WITH ( CUBE | ROLLUP ) ]
void MSSQLParser::RGroupByClause(L& l) {
    Expect(l, msGROUP);
    Expect(l, msBY);
    Option(l, msALL, [this](L& l) { Expect(l, msALL); });
    RExpressionList(l);
    // CUBE and ROLLUP are read once, after the whole list, as in Group By a, b With Rollup.
    Option(l, msWITH, [this](L& l) {
        Expect(l, msWITH);
        ExpectOneOf(l, kGroupingModes);
    });
}

Node MSSQLParser::BGroupByClause() {
    auto group = Make<TSQLGroupByList>(GetContext());
    auto* ext = ExtenderOf<TMSSQLGroupByListExtender>(*group);
    TakeToken(msGROUP);
    TakeToken(msBY);
    if (TakeOption()) {
        TakeToken(msALL);
        if (ext) ext->All = 1;
    }
    // Replays the expression list by hand instead of calling BExpressionList, so that the items go
    // straight into the group node. This depends on RExpressionList recording one expression and
    // then a loop over comma and expression.
    group->Add(BExpr());
    while (LoopAgain()) {
        TakeToken(msComma);
        group->Add(BExpr());
    }
    if (TakeOption()) {
        TakeToken(msWITH);
        const bool cube = TakeOneOf(kGroupingModes).Kind == msCUBE;
        // The mode is taken from the token before the extender is tested, so the replay stays in
        // step without one.
        if (ext) ext->GroupingMode = cube ? TMSSQLGroupByListExtender::gmCube : TMSSQLGroupByListExtender::gmRollup;
    }
    return group;
}

// ( '*' | Alias '=' Expression | QualifiedName '.*' | Expression [ [ AS ] Alias ] )
void MSSQLParser::RSelectItem(L& l) {
    const StatementSets& s = Statement();
    // Four alternatives, numbered as in BSelectItem. A name opens three of them: x = 1 goes on as
    // an alias, t.* as a table's columns and x + 1 as an expression. The expression rule has no
    // comparison, so the = leaves only the alias reading.
    Alternatives(l, {TW_TOKEN_ALT(msStar),
                     {s.AliasStart,
                      [this](L& l) {
                          RAlias(l);
                          Expect(l, msEq);
                          RExpression(l);
                      }},
                     {s.NameStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          // The dot and the star arrive as one token, msDotStar. The name before
                          // it therefore ends without a dot: s.t.* is read as s, a dot, t and then
                          // .*.
                          Expect(l, msDotStar);
                      }},
                     {Sets().ExpressionStart, [this](L& l) {
                          RExpression(l);
                          // AS is optional, so the lookahead holds both AS and the tokens that
                          // start an alias. The inner option records whether the word was written.
                          Option(l, Statement().ItemAliasStart, [this](L& l) {
                              Option(l, msAS, [this](L& l) { Expect(l, msAS); });
                              RAlias(l);
                          });
                      }}});
}

Node MSSQLParser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: TakeToken(msStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            // The form with = puts the alias before the expression, so the alias is built first
            // and attached last. Its node class differs from that of the AS form, which lets the
            // tree keep the way it was written.
            auto alias = Make<TSQLAliasEqualsExpression>(c);
            BAliasInto(*alias);
            TakeToken(msEq);
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BExpr());
            item->Alias.Set(std::move(alias));
            return item;
        }
        case 2: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BQualifiedName());
            TakeToken(msDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BExpr());
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                if (TakeOption()) {
                    TakeToken(msAS);
                    // Remembers that AS stood in the source, so that x y and x As y stay distinct.
                    alias->AsWritten = 1;
                }
                BAliasInto(*alias);
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// [ [ [ NamePart . ] NamePart . ] NamePart . ] Identifier: server, database,
// schema and object, the first three possibly empty.
void MSSQLParser::RQualifiedName(L& l) {
    // The deeper the option, the further left its part: for db..t the first two options are taken
    // and the third is not. Unlike a column reference, the part right before the last name may be
    // empty here.
    Option(l, Statement().NameStart, [this](L& l) {
        Option(l, Statement().NameStart, [this](L& l) {
            Option(l, Statement().NameStart, [this](L& l) {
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
}

std::unique_ptr<TSQLDatabaseObject> MSSQLParser::BQualifiedName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) {
                BNamePartInto(*name);
                TakeToken(msDot);
            }
            BNamePartInto(*name);
            TakeToken(msDot);
        }
        BNamePartInto(*name);
        TakeToken(msDot);
    }
    name->AddPart(BuildIdentifier());
    return name;
}

void MSSQLParser::RTableSource(L& l) {
    // The two sets have no kind in common, so one token decides between the alternatives.
    Alternatives(l, {{Statement().PlainSourceStart, [this](L& l) { RPlainSource(l); }},
                     {msOPENQUERY, [this](L& l) {
                          Expect(l, msOPENQUERY);
                          Expect(l, msLParen);
                          RArgumentList(l);
                          Expect(l, msRParen);
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> MSSQLParser::BTableSource() {
    if (TakeAlternative(2) == 0) return BPlainSource();
    TvtBaseSQLContext* c = GetContext();
    TakeToken(msOPENQUERY);
    auto f = Make<TSQLFromBuiltInFunction>(c);
    auto name = Make<TSQLDatabaseObject>(c);
    // OpenQuery is entered as a keyword token, not as an identifier that might be written with
    // quotes.
    name->AddPart(TastToken::CreateWithText<TastTokenKeyword>(c, "OpenQuery"));
    f->SetName(std::move(name));
    TakeToken(msLParen);
    f->Arguments.Set(BArgumentList());
    TakeToken(msRParen);
    BOptionalAlias(*f);
    return f;
}

void MSSQLParser::RPlainSource(L& l) {
    const StatementSets& s = Statement();
    Alternatives(
        l, {{msLParen,
             [this](L& l) {
                 Expect(l, msLParen);
                 // A bracket holds either joined sources or a sub-query. Both sets contain '(', so
                 // nested brackets are followed in both readings until a SELECT or a name settles
                 // the matter.
                 Alternatives(l, {{Statement().TableSourceStart,
                                   [this](L& l) {
                                       RTableReference(l);
                                       Expect(l, msRParen);
                                   }},
                                  {Statement().QueryStart, [this](L& l) {
                                       RSubSelectStatement(l);
                                       Expect(l, msRParen);
                                       // A sub-query in FROM has to have an alias, while for the
                                       // other sources it is optional. The list of column names
                                       // after it may be left out.
                                       RObjectAlias(l);
                                       Option(l, msLParen, [this](L& l) {
                                           Expect(l, msLParen);
                                           RAliasList(l);
                                           Expect(l, msRParen);
                                       });
                                   }}});
             }},
            {s.NameStart,
             [this](L& l) {
                 RQualifiedName(l);
                 // This alternative and the next one start with the same tokens; the bracket after
                 // the name makes it a function. A plain table drops out of this reading here, and
                 // a function call drops out of the next one.
                 Expect(l, msLParen);
                 RArgumentList(l);
                 Expect(l, msRParen);
                 ROptionalAlias(l);
             }},
            {s.NameStart,
             [this](L& l) {
                 RQualifiedName(l);
                 ROptionalAlias(l);
                 Option(l, msWITH, [this](L& l) { RTableHints(l); });
             }},
            {{msCONTAINSTABLE, msFREETEXTTABLE},
             [this](L& l) {
                 ExpectOneOf(l, kFullTextTables);
                 Expect(l, msLParen);
                 RQualifiedName(l);
                 // The order is fixed: table, column or star, search text, and then an integer
                 // that limits the rows if it is given.
                 Expect(l, msComma);
                 Alternatives(l, {{Sets().ColumnStart, [this](L& l) { RColumnReference(l); }}, TW_TOKEN_ALT(msStar)});
                 Expect(l, msComma);
                 ExpectOneOf(l, kStrings);
                 Option(l, msComma, [this](L& l) {
                     Expect(l, msComma);
                     Expect(l, msInteger);
                 });
                 Expect(l, msRParen);
                 ROptionalAlias(l);
             }},
            {msAtAt, [this](L& l) {
                 // After the two at signs the name is read like a table's name and the brackets
                 // are required, so @@f without them is not a source.
                 Expect(l, msAtAt);
                 RQualifiedName(l);
                 Expect(l, msLParen);
                 RArgumentList(l);
                 Expect(l, msRParen);
                 ROptionalAlias(l);
             }}});
}

std::unique_ptr<TSQLFromSource> MSSQLParser::BPlainSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(5)) {
        case 0: {
            TakeToken(msLParen);
            if (TakeAlternative(2) == 0) {
                // The group is given to BTableReference, which fills it the same way as it fills a
                // FROM clause, so joins inside the brackets stay inside the group.
                auto group = Make<TSQLFromGroup>(c);
                BTableReference(*group);
                TakeToken(msRParen);
                return group;
            }
            auto q = Make<TSQLFromQuery>(c);
            q->Statement.Set(BSubSelectStatement());
            TakeToken(msRParen);
            BObjectAlias(*q);
            if (TakeOption()) {
                TakeToken(msLParen);
                q->ColumnAliases.Set(BAliasList());
                TakeToken(msRParen);
            }
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BQualifiedName());
            TakeToken(msLParen);
            f->Arguments.Set(BArgumentList());
            TakeToken(msRParen);
            BOptionalAlias(*f);
            return f;
        }
        case 2: {
            auto o = Make<TSQLFromObject>(c);
            o->SetName(BQualifiedName());
            BOptionalAlias(*o);
            if (TakeOption()) {
                auto hints = BTableHints();
                // The hints are built before the extender is tested, because their tokens have to
                // be taken in either case. They are kept only on plain tables and views; the other
                // sources do not read WITH.
                if (auto* ext = ExtenderOf<TMSSQLFromSourceExtender>(*o)) ext->Hints.Set(std::move(hints));
            }
            return o;
        }
        case 3: {
            auto ft = Make<TSQLFromFullTextQuery>(c);
            const bool contains = TakeOneOf(kFullTextTables).Kind == msCONTAINSTABLE;
            ft->FunctionKeyword.Set(
                TastToken::CreateWithText<TastTokenKeyword>(c, contains ? "ContainsTable" : "FreeTextTable"));
            TakeToken(msLParen);
            ft->SetName(BQualifiedName());
            TakeToken(msComma);
            // For a star Column stays unset, as in the full-text predicates of a condition.
            if (TakeAlternative(2) == 0)
                ft->Column.Set(BColumnReference());
            else
                TakeToken(msStar);
            TakeToken(msComma);
            ft->SearchText.Set(BStringLiteral());
            if (TakeOption()) {
                TakeToken(msComma);
                ft->TopCount.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(msInteger).Text));
            }
            TakeToken(msRParen);
            BOptionalAlias(*ft);
            return ft;
        }
        default: {
            // The @@ is taken but does not become a part of the name.
            TakeToken(msAtAt);
            auto f = Make<TSQLFromBuiltInFunction>(c);
            f->SetName(BQualifiedName());
            TakeToken(msLParen);
            f->Arguments.Set(BArgumentList());
            TakeToken(msRParen);
            BOptionalAlias(*f);
            return f;
        }
    }
}

void MSSQLParser::RArgumentList(L& l) {
    Option(l, Sets().ExpressionStart, [this](L& l) { RExpressionList(l); });
}

std::unique_ptr<TSQLExpressionsList> MSSQLParser::BArgumentList() {
    // Returns null for an empty list, so a function called as f() has no arguments node at all,
    // not an empty one.
    if (!TakeOption()) return nullptr;
    return BExpressionList();
}

// [ LOOP | HASH | MERGE | REMOTE ] after INNER, LEFT, RIGHT or FULL
void MSSQLParser::RJoinKindTail(L& l) {
    Option(l, {msLOOP, msHASH, msMERGE, msREMOTE}, [this](L& l) { ExpectOneOf(l, kJoinHints); });
}

// A join hint only steers the server's plan; it is not kept.
void MSSQLParser::BJoinKindTail() {
    // Although the hint is dropped, its option has to be replayed; leaving it out would shift the
    // decisions that follow.
    if (TakeOption()) TakeOneOf(kJoinHints);
}

// WITH ( hint { , hint } )
void MSSQLParser::RTableHints(L& l) {
    Expect(l, msWITH);
    Expect(l, msLParen);
    RTableHint(l);
    Loop(l, msComma, [this](L& l) {
        Expect(l, msComma);
        RTableHint(l);
    });
    Expect(l, msRParen);
}

void MSSQLParser::RTableHint(L& l) {
    Alternatives(l, {{msINDEX,
                      [this](L& l) {
                          Expect(l, msINDEX);
                          // An index hint has two forms: brackets with names or numbers, as in
                          // Index(1, ix), or = with a name alone.
                          Alternatives(l, {{msLParen,
                                            [this](L& l) {
                                                Expect(l, msLParen);
                                                RIndexValue(l);
                                                // This is an option and not a loop, so the brackets
                                                // hold one value or two.
                                                Option(l, msComma, [this](L& l) {
                                                    Expect(l, msComma);
                                                    RIndexValue(l);
                                                });
                                                Expect(l, msRParen);
                                            }},
                                           {msEq, [this](L& l) {
                                                Expect(l, msEq);
                                                RecognizeIdentifier(l);
                                            }}});
                      }},
                     {kTableHintFirst, [this](L& l) { ExpectOneOf(l, kTableHints); }}});
}

void MSSQLParser::RIndexValue(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, TW_TOKEN_ALT(msInteger)});
}

std::unique_ptr<TastNodeWithList> MSSQLParser::BTableHints() {
    auto list = Make<TastNodeWithList>(GetContext());
    TakeToken(msWITH);
    TakeToken(msLParen);
    list->AddKeyword("With");
    list->AddSymbol("(");
    BTableHintInto(*list);
    while (LoopAgain()) {
        TakeToken(msComma);
        list->AddSymbol(",");
        list->AddSpace(2);
        BTableHintInto(*list);
    }
    TakeToken(msRParen);
    list->AddSymbol(")");
    return list;
}

void MSSQLParser::BTableHintInto(TastNodeWithList& list) {
    // Number 1 is a hint of one keyword, found by index in the table of names. Number 0 is the
    // INDEX form, handled after the early return.
    if (TakeAlternative(2) == 1) {
        const TvtToken& t = TakeOneOf(kTableHints);
        for (int i = 0; i < kTableHints.Count(); ++i)
            if (kTableHints[i] == t.Kind) list.AddKeyword(kTableHintNames[i]);
        return;
    }
    TakeToken(msINDEX);
    // The parts of an index hint are gathered in a list of their own and added as one node, so its
    // inner comma stays apart from the commas between hints.
    auto index = Make<TastNodeWithList>(GetContext());
    index->AddKeyword("Index");
    if (TakeAlternative(2) == 0) {
        TakeToken(msLParen);
        index->AddSymbol("(");
        BIndexValueInto(*index);
        if (TakeOption()) {
            TakeToken(msComma);
            index->AddSymbol(",");
            index->AddSpace(2);
            BIndexValueInto(*index);
        }
        TakeToken(msRParen);
        index->AddSymbol(")");
    } else {
        TakeToken(msEq);
        index->AddSymbol("=");
        index->AddNode(BuildIdentifier());
    }
    list.AddNode(std::move(index));
}

void MSSQLParser::BIndexValueInto(TastNodeWithList& list) {
    // Decides by the recorded alternative and not by the text: an index given by name becomes an
    // identifier node, one given by number a number token.
    if (TakeAlternative(2) == 0)
        list.AddNode(BuildIdentifier());
    else
        list.AddNumber(TakeToken(msInteger).Text);
}
