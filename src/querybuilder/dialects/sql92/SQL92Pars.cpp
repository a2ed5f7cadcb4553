#include "querybuilder/dialects/sql92/SQL92Pars.h"

#include <vector>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

using namespace sql92;

namespace sql92 {

const KeywordEntry BuiltinFunctions[16] = {
    {"Position", sqPOSITION},         {"Char_Length", sqCHAR_LENGTH},
    {"Character_Length", sqCHARACTER_LENGTH}, {"Octet_Length", sqOCTET_LENGTH},
    {"Bit_Length", sqBIT_LENGTH},     {"Extract", sqEXTRACT},
    {"SubString", sqSUBSTRING},       {"Upper", sqUPPER},
    {"Lower", sqLOWER},               {"Convert", sqCONVERT},
    {"Translate", sqTRANSLATE},       {"Trim", sqTRIM},
    {"Current_Time", sqCURRENT_TIME}, {"Current_Timestamp", sqCURRENT_TIMESTAMP},
    {"NullIf", sqNULLIF},             {"Coalesce", sqCOALESCE}};

GrammarSets::GrammarSets() {
    IdentifierStart = {sqIdentifier, sqQuotedIdentifier, sqAVG, sqMAX, sqMIN, sqSUM, sqCOUNT, sqTRUE, sqFALSE};
    for (const KeywordEntry& f : BuiltinFunctions) BuiltinFunction.Add(f.Kind);
    ConstantStart = {sqInteger, sqReal,        sqString,         sqHexNumber,         sqDateTimeEscape,
                     sqNULL,    sqCURRENT_USER, sqSESSION_USER, sqSYSTEM_USER,       sqCURRENT_TIMESTAMP};
    PrimaryStart.Add(IdentifierStart).Add(ConstantStart).Add(BuiltinFunction);
    for (int k : {sqCASE, sqCAST, sqLParen, sqQuestion, sqColon}) PrimaryStart.Add(k);
    ValueStart = PrimaryStart;
    ValueStart.Add(sqPlus).Add(sqMinus).Add(sqTILDE);
    FunctionStart = IdentifierStart;
    FunctionStart.Add(BuiltinFunction);
    SelectListStart = ValueStart;
    SelectListStart.Add(sqStar);
    TypeWord = {sqSMALLINT, sqDEC,     sqTIMESTAMP, sqREAL,    sqDATE,      sqNATIONAL, sqCHAR,
                sqNCHAR,    sqBIT,     sqDOUBLE,    sqNUMERIC, sqINTEGER,   sqTIME,     sqFLOAT,
                sqINTERVAL, sqINT,     sqDECIMAL,   sqCHARACTER, sqVARCHAR};
    ArgumentStart = ValueStart;
    ArgumentStart.Add(sqALL).Add(sqDISTINCT).Add(sqRParen);
    AliasStart = IdentifierStart;
    AliasStart.Add(sqString);
    ItemAliasStart = AliasStart;
    ItemAliasStart.Add(sqAS);
    TableSourceStart = IdentifierStart;
    TableSourceStart.Add(sqLParen);
}

const GrammarSets& Sets() {
    static const GrammarSets sets;
    return sets;
}

const TvtStandardKinds& Kinds() {
    static const TvtStandardKinds kinds = [] {
        TvtStandardKinds k{.LParen = sqLParen, .RParen = sqRParen, .Comma = sqComma, .Eq = sqEq,
                           .Question = sqQuestion, .Colon = sqColon, .Integer = sqInteger,
                           .All = sqALL, .And = sqAND, .Any = sqANY, .As = sqAS, .Between = sqBETWEEN, .By = sqBY,
                           .Case = sqCASE, .Cross = sqCROSS, .Else = sqELSE, .End = sqEND, .Escape = sqESCAPE,
                           .Exists = sqEXISTS, .False = sqFALSE, .Full = sqFULL, .Group = sqGROUP, .In = sqIN,
                           .Inner = sqINNER, .Is = sqIS, .Join = sqJOIN, .Left = sqLEFT, .Like = sqLIKE, .Not = sqNOT,
                           .Null = sqNULL, .On = sqON, .Or = sqOR, .Order = sqORDER, .Outer = sqOUTER,
                           .Right = sqRIGHT, .Select = sqSELECT, .Some = sqSOME, .Then = sqTHEN, .True = sqTRUE,
                           .When = sqWHEN, .Char = sqCHAR, .Character = sqCHARACTER, .Dec = sqDEC,
                           .Decimal = sqDECIMAL, .Double = sqDOUBLE, .Float = sqFLOAT, .National = sqNATIONAL,
                           .NChar = sqNCHAR, .Numeric = sqNUMERIC, .Precision = sqPRECISION, .Time = sqTIME,
                           .Timestamp = sqTIMESTAMP, .Varchar = sqVARCHAR, .Varying = sqVARYING, .Bit = sqBIT,
                           .With = sqWITH, .Zone = sqZONE};
        k.SetOperators = {sqUNION, sqEXCEPT, sqINTERSECT};
        k.Comparisons = {sqEq, sqNe, sqBangEq, sqLe, sqBangGt, sqLt, sqGe, sqBangLt, sqGt};
        k.IdentifierStart = Sets().IdentifierStart;
        k.ValueStart = Sets().ValueStart;
        k.TableSourceStart = Sets().TableSourceStart;
        k.Complete();
        return k;
    }();
    return kinds;
}

}  // namespace sql92

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

const TvtKinds kOrderKinds{sqASC, sqDESC};
const TvtKinds kAdditiveOps{sqPlus, sqMinus, sqConcat};
const TvtKinds kMultiplicativeOps{sqStar, sqSlash, sqPercent};
const TvtKinds kUnaryOps{sqMinus, sqPlus, sqTILDE};
const TvtKinds kQuantifierWords{sqALL, sqDISTINCT};
const TvtKinds kConstants{sqInteger,        sqReal,        sqNULL,          sqString,       sqHexNumber,
                          sqDateTimeEscape, sqCURRENT_USER, sqSESSION_USER, sqSYSTEM_USER, sqCURRENT_TIMESTAMP};
const TvtKinds kPlainTypes{sqINT, sqINTEGER, sqSMALLINT, sqREAL, sqDATE};
const TvtKinds kExtractFields{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE, sqSECOND, sqTIMEZONE_HOUR, sqTIMEZONE_MINUTE};
const TvtKinds kNonSecondFields{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE};
// The same kinds as lookahead sets.
const TvtKindSet kAdditiveFirst{sqPlus, sqMinus, sqConcat};
const TvtKindSet kMultiplicativeFirst{sqStar, sqSlash, sqPercent};
const TvtKindSet kUnaryFirst{sqMinus, sqPlus, sqTILDE};
const TvtKindSet kNonSecondFirst{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE};
const TvtKindSet kFieldFirst{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE, sqSECOND};

// An interval's start field and the less significant fields it may run to
// (year-month and day-time intervals do not mix).
struct IntervalRange {
    int Start;
    TvtKindSet Ends;   // the end fields but SECOND
    bool ToSecond;
};
const IntervalRange kIntervalRanges[] = {{sqYEAR, {sqMONTH}, false},
                                         {sqDAY, {sqHOUR, sqMINUTE}, true},
                                         {sqHOUR, {sqMINUTE}, true},
                                         {sqMINUTE, {}, true}};

// How the builders write the keywords of types, fields and constants.
const KeywordEntry kWrittenWords[] = {
    {"Int", sqINT},           {"Integer", sqINTEGER},   {"SmallInt", sqSMALLINT},
    {"Real", sqREAL},         {"Date", sqDATE},         {"Char", sqCHAR},
    {"Character", sqCHARACTER}, {"VarChar", sqVARCHAR}, {"NChar", sqNCHAR},
    {"Bit", sqBIT},           {"Float", sqFLOAT},       {"Decimal", sqDECIMAL},
    {"Dec", sqDEC},           {"Numeric", sqNUMERIC},   {"Time", sqTIME},
    {"TimeStamp", sqTIMESTAMP}, {"Year", sqYEAR},       {"Month", sqMONTH},
    {"Day", sqDAY},           {"Hour", sqHOUR},         {"Minute", sqMINUTE},
    {"Second", sqSECOND},     {"TimeZone_Hour", sqTIMEZONE_HOUR}, {"TimeZone_Minute", sqTIMEZONE_MINUTE},
    {"Null", sqNULL},         {"Current_TimeStamp", sqCURRENT_TIMESTAMP}, {"Current_User", sqCURRENT_USER},
    {"Session_User", sqSESSION_USER}, {"System_User", sqSYSTEM_USER}, {"True", sqTRUE},
    {"False", sqFALSE}};

template <size_t N>
std::string TextOf(const KeywordEntry (&table)[N], int kind) {
    for (const KeywordEntry& w : table)
        if (w.Kind == kind) return w.Text;
    throw EvtReplayError("No written form for token kind " + std::to_string(kind));
}

std::string Written(int kind) { return TextOf(kWrittenWords, kind); }

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

}  // namespace

#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}

SQL92Parser::SQL92Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TvtStandardParser(scanner, context, Kinds()) {}

// ---- entries

void SQL92Parser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
std::unique_ptr<TastNode> SQL92Parser::BuildSelectStatement() { return BSelectStatement(); }
void SQL92Parser::RecognizeQualifiedName(L& l) { RQualifiedName(l); }
std::unique_ptr<TSQLQualifiedName> SQL92Parser::BuildQualifiedName() { return BQualifiedName(); }
void SQL92Parser::RecognizeExpression(L& l) { RValue(l); }
std::unique_ptr<TastNode> SQL92Parser::BuildExpression() { return BValue(); }
void SQL92Parser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> SQL92Parser::BuildSelectItem() { return BSelectItem(); }
void SQL92Parser::RecognizeCondition(L& l) { RCondition(l); }
std::unique_ptr<TastNode> SQL92Parser::BuildCondition() { return BCondition(); }
void SQL92Parser::RecognizeFromSource(L& l) { RTableSource(l); }
std::unique_ptr<TastNode> SQL92Parser::BuildFromSource() { return BTableSource(); }

// Identifier = identifier | quoted_identifier | AVG | MAX | MIN | SUM | COUNT | TRUE | FALSE
void SQL92Parser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

std::unique_ptr<TastTokenIdentifier> SQL92Parser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(Sets().IdentifierStart);
    if (t.Kind == sqQuotedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// ---- statements

// QueryExpression [ ORDER BY ... ] [ ';' ]
void SQL92Parser::RSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, sqORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, sqSemicolon, [this](L& l) { Expect(l, sqSemicolon); });
}

Node SQL92Parser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    if (TakeOption()) TakeToken(sqSemicolon);
    return st;
}

void SQL92Parser::ROrderByClause(L& l) {
    Expect(l, sqORDER);
    Expect(l, sqBY);
    ROrderByItem(l);
    Loop(l, sqComma, [this](L& l) {
        Expect(l, sqComma);
        ROrderByItem(l);
    });
}

void SQL92Parser::ROrderByItem(L& l) {
    RValue(l);
    Option(l, {sqASC, sqDESC}, [this](L& l) { ExpectOneOf(l, kOrderKinds); });
}

std::unique_ptr<TSQLOrderByClause> SQL92Parser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(sqORDER);
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(first ? sqBY : sqComma);
        Node expr = BValue();
        bool descending = false;
        if (TakeOption()) descending = TakeOneOf(kOrderKinds).Kind == sqDESC;
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending));
    }
    return order;
}

// SELECT [ ALL | DISTINCT ] SelectList [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
void SQL92Parser::RQuerySpecification(L& l) {
    Expect(l, sqSELECT);
    Alternatives(l, {{TvtFirst::Any(), [](L&) {}}, TW_TOKEN_ALT(sqALL), TW_TOKEN_ALT(sqDISTINCT)});
    RSelectList(l);
    Option(l, sqFROM, [this](L& l) {
        Expect(l, sqFROM);
        Option(l, Sets().TableSourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, sqWHERE, [this](L& l) {
        Expect(l, sqWHERE);
        RCondition(l);
    });
    Option(l, sqGROUP, [this](L& l) { RGroupByClause(l); });
    Option(l, sqHAVING, [this](L& l) {
        Expect(l, sqHAVING);
        RCondition(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> SQL92Parser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    TakeToken(sqSELECT);
    switch (TakeAlternative(3)) {
        case 1:
            TakeToken(sqALL);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 2:
            TakeToken(sqDISTINCT);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        default: break;
    }
    q->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectList().release())));
    if (TakeOption()) {
        auto from = Make<TSQLFromClause>(c);
        TakeToken(sqFROM);
        if (TakeOption()) BTableReference(*from);
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(sqWHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByClause().release())));
    if (TakeOption()) {
        TakeToken(sqHAVING);
        q->Having.Set(BCondition());
    }
    return q;
}

void SQL92Parser::RSelectList(L& l) {
    Option(l, Sets().SelectListStart, [this](L& l) {
        RSelectItem(l);
        Loop(l, sqComma, [this](L& l) {
            Expect(l, sqComma);
            RSelectItem(l);
        });
    });
}

Node SQL92Parser::BSelectList() {
    auto items = Make<TSQLSelectItems>(GetContext());
    if (!TakeOption()) return items;
    items->TastNodeWithList::Add(BSelectItem());
    while (LoopAgain()) {
        TakeToken(sqComma);
        items->TastNodeWithList::Add(BSelectItem());
    }
    return items;
}

// '*' | Alias '=' ValueExpression | QualifiedName '.*' | ValueExpression [ [ AS ] Alias ]
void SQL92Parser::RSelectItem(L& l) {
    const GrammarSets& s = Sets();
    Alternatives(l, {TW_TOKEN_ALT(sqStar),
                     {s.AliasStart,
                      [this](L& l) {
                          RAlias(l);
                          Expect(l, sqEq);
                          RValue(l);
                      }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          Expect(l, sqDotStar);
                      }},
                     {s.ValueStart, [this](L& l) {
                          RValue(l);
                          Option(l, Sets().ItemAliasStart, [this](L& l) {
                              Option(l, sqAS, [this](L& l) { Expect(l, sqAS); });
                              RAlias(l);
                          });
                      }}});
}

Node SQL92Parser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: TakeToken(sqStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto alias = Make<TSQLAliasEqualsExpression>(c);
            BAliasInto(*alias);
            TakeToken(sqEq);
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            item->Alias.Set(std::move(alias));
            return item;
        }
        case 2: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BQualifiedName());
            TakeToken(sqDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                if (TakeOption()) {
                    TakeToken(sqAS);
                    alias->AsWritten = 1;
                }
                BAliasInto(*alias);
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// Identifier | string
void SQL92Parser::RAlias(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, TW_TOKEN_ALT(sqString)});
}

void SQL92Parser::BAliasInto(TSQLAliasExpression& alias) {
    if (TakeAlternative(2) == 0)
        alias.Name.Set(BuildIdentifier());
    else
        alias.Name.Set(TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(sqString).Text));
}

// [ [ [ Identifier '.' ] Identifier '.' ] Identifier '.' ] Identifier: server,
// database, schema and object; the count is settled by what follows.
void SQL92Parser::RQualifiedName(L& l) {
    Option(l, Sets().IdentifierStart, [this](L& l) {
        Option(l, Sets().IdentifierStart, [this](L& l) {
            Option(l, Sets().IdentifierStart, [this](L& l) {
                RecognizeIdentifier(l);
                Expect(l, sqDot);
            });
            RecognizeIdentifier(l);
            Expect(l, sqDot);
        });
        RecognizeIdentifier(l);
        Expect(l, sqDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLDatabaseObject> SQL92Parser::BQualifiedName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    BQualifiedNameInto(*name);
    return name;
}

void SQL92Parser::BQualifiedNameInto(TSQLQualifiedName& name) {
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) {
                name.AddPart(BuildIdentifier());
                TakeToken(sqDot);
            }
            name.AddPart(BuildIdentifier());
            TakeToken(sqDot);
        }
        name.AddPart(BuildIdentifier());
        TakeToken(sqDot);
    }
    name.AddPart(BuildIdentifier());
}

// '(' ( TableReference ')' | SubSelectStatement ')' ObjectAlias )
// | QualifiedName '(' ArgumentList ')' [ ObjectAlias ] | QualifiedName [ ObjectAlias ]
void SQL92Parser::RTableSource(L& l) {
    const GrammarSets& s = Sets();
    Alternatives(l, {{sqLParen,
                      [this](L& l) {
                          Expect(l, sqLParen);
                          Alternatives(l, {{Sets().TableSourceStart,
                                            [this](L& l) {
                                                RTableReference(l);
                                                Expect(l, sqRParen);
                                            }},
                                           {Kinds().QueryStart, [this](L& l) {
                                                LookaheadPastRun(l, sqLParen, Kinds().SelectStart);
                                                RSubSelectStatement(l);
                                                Expect(l, sqRParen);
                                                RObjectAlias(l);
                                            }}});
                      }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          Expect(l, sqLParen);
                          RArgumentList(l);
                          Expect(l, sqRParen);
                          ROptionalAlias(l);
                      }},
                     {s.IdentifierStart, [this](L& l) {
                          RQualifiedName(l);
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> SQL92Parser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            TakeToken(sqLParen);
            if (TakeAlternative(2) == 0) {
                auto group = Make<TSQLFromGroup>(c);
                BTableReference(*group);
                TakeToken(sqRParen);
                return group;
            }
            auto q = Make<TSQLFromQuery>(c);
            q->Statement.Set(BSubSelectStatement());
            TakeToken(sqRParen);
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BQualifiedName());
            TakeToken(sqLParen);
            f->Arguments.Set(BArgumentList());
            TakeToken(sqRParen);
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

// ---- value expressions

// MultiplicativeExpression { ( '+' | '-' | '||' ) MultiplicativeExpression }, left to right
void SQL92Parser::RValue(L& l) {
    RMultiplicative(l);
    Loop(l, kAdditiveFirst, [this](L& l) {
        ExpectOneOf(l, kAdditiveOps);
        RMultiplicative(l);
    });
}

void SQL92Parser::RMultiplicative(L& l) {
    RUnary(l);
    Loop(l, kMultiplicativeFirst, [this](L& l) {
        ExpectOneOf(l, kMultiplicativeOps);
        RUnary(l);
    });
}

void SQL92Parser::RUnary(L& l) {
    Alternatives(l, {{kUnaryFirst,
                      [this](L& l) {
                          ExpectOneOf(l, kUnaryOps);
                          RUnary(l);
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node SQL92Parser::BValue() {
    Node result = BMultiplicative();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(kAdditiveOps).Text);
        binary->Right.Set(BMultiplicative());
        result = std::move(binary);
    }
    return result;
}

Node SQL92Parser::BMultiplicative() {
    Node result = BUnary();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(kMultiplicativeOps).Text);
        binary->Right.Set(BUnary());
        result = std::move(binary);
    }
    return result;
}

Node SQL92Parser::BUnary() {
    if (TakeAlternative(2) == 1) return BPrimary();
    const std::string op = TakeOneOf(kUnaryOps).Text;
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BUnary());
    return prefix;
}

// '(' ValueExpression ')' | Constant | ColumnReference | FunctionCall | '(' SubSelectStatement ')'
// | CASE ... | CAST ... | EXTRACT ... | SUBSTRING ... | '?' [ integer ] | ':' ( Identifier | integer )
void SQL92Parser::RPrimary(L& l) {
    const GrammarSets& s = Sets();
    Alternatives(l, {{sqLParen,
                      [this](L& l) {
                          Expect(l, sqLParen);
                          RValue(l);
                          Expect(l, sqRParen);
                      }},
                     {s.ConstantStart, [this](L& l) { ExpectOneOf(l, kConstants); }},
                     {s.IdentifierStart, [this](L& l) { RColumnReference(l); }},
                     {s.FunctionStart, [this](L& l) { RFunctionCall(l); }},
                     {sqLParen,
                      [this](L& l) {
                          // Only a run of brackets that ends in SELECT opens a
                          // sub-query: the others are dropped before they are
                          // followed (deep brackets would multiply the paths).
                          LookaheadPastRun(l, sqLParen, Kinds().SelectStart);
                          Expect(l, sqLParen);
                          RSubSelectStatement(l);
                          Expect(l, sqRParen);
                      }},
                     {sqCASE, [this](L& l) { RCase(l); }},
                     {sqCAST, [this](L& l) { RCast(l); }},
                     {sqEXTRACT, [this](L& l) { RExtract(l); }},
                     {sqSUBSTRING, [this](L& l) { RSubstring(l); }},
                     {{sqQuestion, sqColon}, [this](L& l) { RParameter(l); }}});
}

Node SQL92Parser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(10)) {
        case 0: {
            TakeToken(sqLParen);
            Node inner = BValue();
            TakeToken(sqRParen);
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
            TakeToken(sqLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubSelectStatement());
            TakeToken(sqRParen);
            return e;
        }
        case 5: return BCase();
        case 6: return BCast();
        case 7: return BExtract();
        case 8: return BSubstring();
        default: return BParameter();
    }
}

// integer | real | NULL | string | hex_number | datetime_escape | CURRENT_TIMESTAMP
// | CURRENT_USER | SESSION_USER | SYSTEM_USER
Node SQL92Parser::BConstant() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    const TvtToken& t = TakeOneOf(kConstants);
    switch (t.Kind) {
        case sqInteger:
        case sqReal:
        case sqHexNumber: k->AddNumber(t.Text); break;
        case sqString: k->Add(TastToken::CreateWithText<TastTokenString>(c, t.Text)); break;
        case sqDateTimeEscape: k->AddString(t.Text); break;
        default: k->AddKeyword(Written(t.Kind)); break;
    }
    return k;
}

// [ QualifiedName '.' ] Identifier: one to five parts.
void SQL92Parser::RColumnReference(L& l) {
    Option(l, Sets().IdentifierStart, [this](L& l) {
        RQualifiedName(l);
        Expect(l, sqDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLObjectColumn> SQL92Parser::BColumnReference() {
    auto col = Make<TSQLObjectColumn>(GetContext());
    if (TakeOption()) {
        BQualifiedNameInto(*col);
        TakeToken(sqDot);
    }
    col->AddPart(BuildIdentifier());
    return col;
}

// [ ValueExpression { ',' ValueExpression } ]
void SQL92Parser::RArgumentList(L& l) {
    Option(l, Sets().ValueStart, [this](L& l) { RExpressionList(l); });
}

std::unique_ptr<TSQLExpressionsList> SQL92Parser::BArgumentList() {
    if (!TakeOption()) return nullptr;
    return BExpressionList();
}

// ---- function calls, CASE, CAST, SUBSTRING, EXTRACT, data types

// ( BuiltinFunctionName | QualifiedFunctionName ) '(' ( '*' | [ ALL | DISTINCT ] ArgumentList ) ')'
void SQL92Parser::RFunctionCall(L& l) {
    RFunctionName(l);
    Expect(l, sqLParen);
    Alternatives(l, {TW_TOKEN_ALT(sqStar), {Sets().ArgumentStart, [this](L& l) {
                                                Option(l, {sqALL, sqDISTINCT},
                                                       [this](L& l) { ExpectOneOf(l, kQuantifierWords); });
                                                RArgumentList(l);
                                            }}});
    Expect(l, sqRParen);
}

// A call with '*' is an aggregate whatever its name; otherwise the core's
// call node decides by the name (the provider's aggregates and the catalog's
// custom ones) and keeps a DISTINCT with every call.
Node SQL92Parser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name = BFunctionName();
    TakeToken(sqLParen);
    if (TakeAlternative(2) == 0) {
        TakeToken(sqStar);
        TakeToken(sqRParen);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    // A written ALL is the default and dropped.
    const bool distinct = TakeOption() && TakeOneOf(kQuantifierWords).Kind == sqDISTINCT;
    std::unique_ptr<TSQLExpressionsList> args = BArgumentList();
    TakeToken(sqRParen);
    std::unique_ptr<TSQLExpressionItem> call = MakeCallExpression(
        c, std::move(name), distinct ? TvtCallQuantifier::Distinct : TvtCallQuantifier::None, std::move(args));
    // Empty brackets stay empty: an aggregate without arguments writes '*'.
    if (auto* agg = dynamic_cast<TSQLExpressionAggregate*>(call.get()); agg && !agg->Argument)
        agg->Argument.Set(Make<TSQLExpressionsList>(c));
    return call;
}

// A function word, or a dotted name.
void SQL92Parser::RFunctionName(L& l) {
    Alternatives(l, {{Sets().BuiltinFunction, [this](L& l) { ExpectInSet(l, Sets().BuiltinFunction); }},
                     {Sets().IdentifierStart, [this](L& l) { RDottedName(l); }}});
}

std::unique_ptr<TSQLQualifiedName> SQL92Parser::BFunctionName() {
    if (TakeAlternative(2) == 1) return BDottedName();
    auto name = Make<TSQLQualifiedName>(GetContext());
    name->AddBuiltin(TextOf(BuiltinFunctions, TakeTokenInSet(Sets().BuiltinFunction).Kind));
    return name;
}

// { Identifier '.' } Identifier: the name of a function or of a user's type.
void SQL92Parser::RDottedName(L& l) {
    Loop(l, Sets().IdentifierStart, [this](L& l) {
        RecognizeIdentifier(l);
        Expect(l, sqDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> SQL92Parser::BDottedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) {
        name->AddPart(BuildIdentifier());
        TakeToken(sqDot);
    }
    name->AddPart(BuildIdentifier());
    return name;
}

// CAST '(' ValueExpression AS DataType ')'
void SQL92Parser::RCast(L& l) {
    Expect(l, sqCAST);
    Expect(l, sqLParen);
    RValue(l);
    Expect(l, sqAS);
    RDataType(l);
    Expect(l, sqRParen);
}

Node SQL92Parser::BCast() {
    auto k = Make<TSQLExpressionCast>(GetContext());
    TakeToken(sqCAST);
    TakeToken(sqLParen);
    k->Operand.Set(BValue());
    TakeToken(sqAS);
    k->TargetType.Set(BDataType());
    TakeToken(sqRParen);
    return k;
}

// SUBSTRING '(' v FROM v [ FOR v ] ')': the node writes its words itself.
void SQL92Parser::RSubstring(L& l) {
    Expect(l, sqSUBSTRING);
    Expect(l, sqLParen);
    RValue(l);
    Expect(l, sqFROM);
    RValue(l);
    Option(l, sqFOR, [this](L& l) {
        Expect(l, sqFOR);
        RValue(l);
    });
    Expect(l, sqRParen);
}

Node SQL92Parser::BSubstring() {
    auto f = Make<TSQLExpressionFunctionSubString>(GetContext());
    auto args = Make<TSQLExpressionsList>(GetContext());
    TakeToken(sqSUBSTRING);
    TakeToken(sqLParen);
    args->Add(BValue());
    TakeToken(sqFROM);
    args->Add(BValue());
    if (TakeOption()) {
        TakeToken(sqFOR);
        args->Add(BValue());
    }
    TakeToken(sqRParen);
    f->Arguments.Set(std::move(args));
    return f;
}

// EXTRACT '(' field FROM v ')': kept as its tokens.
void SQL92Parser::RExtract(L& l) {
    Expect(l, sqEXTRACT);
    Expect(l, sqLParen);
    ExpectOneOf(l, kExtractFields);
    Expect(l, sqFROM);
    RValue(l);
    Expect(l, sqRParen);
}

Node SQL92Parser::BExtract() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(sqEXTRACT);
    nodes.AddBuiltin("Extract");
    TakeToken(sqLParen);
    nodes.AddSymbol("(");
    nodes.AddKeyword(Written(TakeOneOf(kExtractFields).Kind));
    TakeToken(sqFROM);
    nodes.AddKeyword("From", true, 2);
    nodes.AddNode(BValue(), true, 2);
    TakeToken(sqRParen);
    nodes.AddSymbol(")");
    return e;
}

// UserDefinedType (a dotted name) | StandardType
void SQL92Parser::RDataType(L& l) {
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RDottedName(l); }},
                     {Sets().TypeWord, [this](L& l) { RStandardType(l); }}});
}

std::unique_ptr<TSQLType> SQL92Parser::BDataType() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 0) {
        auto user = Make<TSQLTypeUser>(c);
        user->Name.Set(BDottedName());
        return user;
    }
    auto type = Make<TSQLTypeStandard>(c);
    BStandardTypeInto(type->EnsureTokens());
    return type;
}

// INT | INTEGER | SMALLINT | REAL | DATE | the standard type words | INTERVAL qualifier
void SQL92Parser::RStandardType(L& l) {
    Alternatives(l, {{{sqINT, sqINTEGER, sqSMALLINT, sqREAL, sqDATE}, [this](L& l) { ExpectOneOf(l, kPlainTypes); }},
                     {Kinds().TypeWordStart, [this](L& l) { RStandardTypeWords(l); }},
                     {sqINTERVAL, [this](L& l) { RInterval(l); }}});
}

void SQL92Parser::BStandardTypeInto(TastNodeWithList& tokens) {
    switch (TakeAlternative(3)) {
        case 0: tokens.AddKeyword(Written(TakeOneOf(kPlainTypes).Kind)); break;
        case 1: BStandardTypeWordsInto(tokens); break;
        default: BIntervalInto(tokens); break;
    }
}

// INTERVAL ( start [ ( n ) ] TO end | field [ ( n ) ] | SECOND [ ( n [ , n ] ) ] ):
// the end field is less significant than the start field, and a year-month
// interval does not run into days; only SECOND as the end takes a precision.
void SQL92Parser::RInterval(L& l) {
    Expect(l, sqINTERVAL);
    Alternatives(
        l, {{kNonSecondFirst,
             [this](L& l) {
                 SpareList originals(*this);
                 SpareList results(*this);
                 originals->MoveFrom(l);
                 // One alternative per start field, as Alternatives would make them.
                 int n = 0;
                 for (const IntervalRange& range : kIntervalRanges) {
                     l.CopyFrom(*originals);
                     if (Lookahead(l, range.Start)) {
                         MarkDecision(l, n);
                         Expect(l, range.Start);
                         RLength(l, false);
                         Expect(l, sqTO);
                         const TvtKindSet& second = Sets().None;
                         Alternatives(l, {{range.Ends, [this, &range](L& l) { ExpectInSet(l, range.Ends); }},
                                          {range.ToSecond ? TvtFirst(sqSECOND) : TvtFirst(second), [this](L& l) {
                                               Expect(l, sqSECOND);
                                               RLength(l, false);
                                           }}});
                         results->AddFrom(l);
                     }
                     ++n;
                 }
                 l.MoveFrom(*results);
             }},
            {kFieldFirst, [this](L& l) {
                 Alternatives(l, {{kNonSecondFirst,
                                   [this](L& l) {
                                       ExpectOneOf(l, kNonSecondFields);
                                       RLength(l, false);
                                   }},
                                  {sqSECOND, [this](L& l) {
                                       Expect(l, sqSECOND);
                                       RLength(l, true);
                                   }}});
             }}});
}

void SQL92Parser::BIntervalInto(TastNodeWithList& tokens) {
    TakeToken(sqINTERVAL);
    tokens.AddKeyword("Interval");
    tokens.AddSpace(2);
    if (TakeAlternative(2) == 0) {
        const IntervalRange& range = kIntervalRanges[TakeAlternative(4)];
        TakeToken(range.Start);
        tokens.AddKeyword(Written(range.Start));
        BLengthInto(tokens, false);
        TakeToken(sqTO);
        tokens.AddSpace(2);
        tokens.AddKeyword("To", true, 2);
        tokens.AddSpace(2);
        if (TakeAlternative(2) == 0) {
            tokens.AddKeyword(Written(TakeTokenInSet(range.Ends).Kind));
        } else {
            TakeToken(sqSECOND);
            tokens.AddKeyword("Second");
            BLengthInto(tokens, false);
        }
        return;
    }
    if (TakeAlternative(2) == 0) {
        tokens.AddKeyword(Written(TakeOneOf(kNonSecondFields).Kind));
        BLengthInto(tokens, false);
    } else {
        TakeToken(sqSECOND);
        tokens.AddKeyword("Second");
        BLengthInto(tokens, true);
    }
}
