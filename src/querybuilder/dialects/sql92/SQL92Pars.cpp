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
    Comparison = {sqEq, sqNe, sqBangEq, sqLe, sqBangGt, sqLt, sqGe, sqBangLt, sqGt};
    PredicateOperator = Comparison;
    for (int k : {sqIS, sqLIKE, sqBETWEEN, sqIN, sqNOT}) PredicateOperator.Add(k);
    PredicateStart = ValueStart;
    PredicateStart.Add(PredicateOperator);
    ConditionStart = PredicateStart;
    ConditionStart.Add(sqEXISTS);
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
    ObjectAliasStart = IdentifierStart;
    ObjectAliasStart.Add(sqAS);
    TableSourceStart = IdentifierStart;
    TableSourceStart.Add(sqLParen);
    JoinStart = {sqCROSS, sqRIGHT, sqJOIN, sqFULL, sqINNER, sqComma, sqLEFT};
    QueryStart = {sqSELECT, sqLParen};
}

const GrammarSets& Sets() {
    static const GrammarSets sets;
    return sets;
}

}  // namespace sql92

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

const TvtKinds kSetOperators{sqUNION, sqEXCEPT, sqINTERSECT};
const TvtKinds kOrderKinds{sqASC, sqDESC};
const TvtKinds kAdditiveOps{sqPlus, sqMinus, sqConcat};
const TvtKinds kMultiplicativeOps{sqStar, sqSlash, sqPercent};
const TvtKinds kUnaryOps{sqMinus, sqPlus, sqTILDE};
const TvtKinds kComparisonOps{sqEq, sqNe, sqBangEq, sqLe, sqBangGt, sqLt, sqGe, sqBangLt, sqGt};
const TvtKinds kQuantifiers{sqALL, sqSOME, sqANY};
const TvtKinds kOuterSides{sqLEFT, sqRIGHT, sqFULL};
const TvtKinds kQuantifierWords{sqALL, sqDISTINCT};
const TvtKinds kConstants{sqInteger,        sqReal,        sqNULL,          sqString,       sqHexNumber,
                          sqDateTimeEscape, sqCURRENT_USER, sqSESSION_USER, sqSYSTEM_USER, sqCURRENT_TIMESTAMP};
const TvtKinds kBooleans{sqTRUE, sqFALSE};
const TvtKinds kCharWords{sqCHAR, sqCHARACTER};
const TvtKinds kPlainTypes{sqINT, sqINTEGER, sqSMALLINT, sqREAL, sqDATE};
const TvtKinds kDecimalTypes{sqDECIMAL, sqDEC, sqNUMERIC};
const TvtKinds kTimeTypes{sqTIME, sqTIMESTAMP};
const TvtKinds kExtractFields{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE, sqSECOND, sqTIMEZONE_HOUR, sqTIMEZONE_MINUTE};
const TvtKinds kNonSecondFields{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE};
// The same kinds as lookahead sets.
const TvtKindSet kSetOperatorFirst{sqUNION, sqEXCEPT, sqINTERSECT};
const TvtKindSet kAdditiveFirst{sqPlus, sqMinus, sqConcat};
const TvtKindSet kMultiplicativeFirst{sqStar, sqSlash, sqPercent};
const TvtKindSet kUnaryFirst{sqMinus, sqPlus, sqTILDE};
const TvtKindSet kNonSecondFirst{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE};
const TvtKindSet kFieldFirst{sqYEAR, sqMONTH, sqDAY, sqHOUR, sqMINUTE, sqSECOND};
const TvtKindSet kEqFirst{sqEq};
const TvtKindSet kSelect{sqSELECT};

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

// QueryTerm { ( UNION | EXCEPT | INTERSECT ) [ ALL ] QueryTerm }: one flat
// chain, the operators of equal rank.
void SQL92Parser::RQueryExpression(L& l) {
    RQueryTerm(l);
    Loop(l, kSetOperatorFirst, [this](L& l) {
        ExpectOneOf(l, kSetOperators);
        Option(l, sqALL, [this](L& l) { Expect(l, sqALL); });
        RQueryTerm(l);
    });
}

void SQL92Parser::BQueryExpression(TSQLSubQueryExpressions& chain) {
    chain.AddMember(BQueryTerm());
    while (LoopAgain()) {
        const std::string op = TakeOneOf(kSetOperators).Text;
        const bool all = TakeOption();
        if (all) TakeToken(sqALL);
        auto term = BQueryTerm();
        term->SetOperator = op;
        term->All = all;
        chain.AddMember(std::move(term));
    }
}

void SQL92Parser::RQueryTerm(L& l) {
    Alternatives(l, {{sqSELECT, [this](L& l) { RQuerySpecification(l); }},
                     {sqLParen, [this](L& l) {
                          Expect(l, sqLParen);
                          RQueryExpression(l);
                          Expect(l, sqRParen);
                      }}});
}

std::unique_ptr<TSQLSubQueryExpression> SQL92Parser::BQueryTerm() {
    if (TakeAlternative(2) == 0) return BQuerySpecification();
    TakeToken(sqLParen);
    auto group = Make<TSQLSubQueryExpressions>(GetContext());
    BQueryExpression(*group);
    TakeToken(sqRParen);
    return group;
}

// QueryExpression [ ORDER BY ]: every sub-query position.
void SQL92Parser::RSubSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, sqORDER, [this](L& l) { ROrderByClause(l); });
}

std::unique_ptr<TSQLSubSelectStatement> SQL92Parser::BSubSelectStatement() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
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

void SQL92Parser::RGroupByClause(L& l) {
    Expect(l, sqGROUP);
    Expect(l, sqBY);
    RExpressionList(l);
}

Node SQL92Parser::BGroupByClause() {
    auto group = Make<TSQLGroupByList>(GetContext());
    TakeToken(sqGROUP);
    TakeToken(sqBY);
    group->Add(BValue());
    while (LoopAgain()) {
        TakeToken(sqComma);
        group->Add(BValue());
    }
    return group;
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

void SQL92Parser::RTableReference(L& l) {
    RTableSource(l);
    Loop(l, Sets().JoinStart, [this](L& l) { RJoinedTable(l); });
}

void SQL92Parser::BTableReference(TSQLFromGroup& group) {
    group.Add(BTableSource());
    while (LoopAgain()) group.Add(BJoinedTable());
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
                                           {Sets().QueryStart, [this](L& l) {
                                                LookaheadPastRun(l, sqLParen, kSelect);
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

void SQL92Parser::ROptionalAlias(L& l) {
    Option(l, Sets().ObjectAliasStart, [this](L& l) { RObjectAlias(l); });
}

// [ AS ] Identifier
void SQL92Parser::RObjectAlias(L& l) {
    Option(l, sqAS, [this](L& l) { Expect(l, sqAS); });
    RecognizeIdentifier(l);
}

void SQL92Parser::BOptionalAlias(TSQLFromSource& source) {
    if (TakeOption()) BObjectAlias(source);
}

void SQL92Parser::BObjectAlias(TSQLFromSource& source) {
    auto alias = Make<TSQLAliasObjectAlias>(GetContext());
    if (TakeOption()) {
        TakeToken(sqAS);
        alias->AsWritten = 1;
    }
    alias->Name.Set(BuildIdentifier());
    source.Alias.Set(std::move(alias));
}

// ',' TableSource | CROSS JOIN TableSource
// | JoinKind JOIN TableSource [ JoinedTable { JoinedTable } ] ON Expression:
// the joins nested before an ON are the joined source's own.
void SQL92Parser::RJoinedTable(L& l) {
    Alternatives(l, {{sqComma,
                      [this](L& l) {
                          Expect(l, sqComma);
                          RTableSource(l);
                      }},
                     {sqCROSS,
                      [this](L& l) {
                          Expect(l, sqCROSS);
                          Expect(l, sqJOIN);
                          RTableSource(l);
                      }},
                     {{sqRIGHT, sqJOIN, sqFULL, sqINNER, sqLEFT}, [this](L& l) {
                          RJoinKind(l);
                          Expect(l, sqJOIN);
                          RTableSource(l);
                          Option(l, Sets().JoinStart, [this](L& l) {
                              RJoinedTable(l);
                              Loop(l, Sets().JoinStart, [this](L& l) { RJoinedTable(l); });
                          });
                          Expect(l, sqON);
                          RCondition(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> SQL92Parser::BJoinedTable() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(sqComma); return BTableSource();
        case 1: {
            TakeToken(sqCROSS);
            TakeToken(sqJOIN);
            auto source = BTableSource();
            source->JoinKind.Set(Make<TSQLJoinKindCross>(c));
            return source;
        }
        default: {
            auto kind = BJoinKind();
            TakeToken(sqJOIN);
            std::unique_ptr<TSQLFromSource> source = BTableSource();
            if (TakeOption()) {
                auto group = Make<TSQLFromGroup>(c);
                group->Add(std::move(source));
                group->Add(BJoinedTable());
                while (LoopAgain()) group->Add(BJoinedTable());
                source = std::move(group);
            }
            source->JoinKind.Set(std::move(kind));
            TakeToken(sqON);
            source->JoinCondition.Set(BCondition());
            return source;
        }
    }
}

// INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] | nothing
void SQL92Parser::RJoinKind(L& l) {
    Alternatives(l, {{{sqRIGHT, sqFULL, sqINNER, sqLEFT},
                      [this](L& l) {
                          Alternatives(l, {TW_TOKEN_ALT(sqINNER), {{sqRIGHT, sqFULL, sqLEFT}, [this](L& l) {
                                                ExpectOneOf(l, kOuterSides);
                                                Option(l, sqOUTER, [this](L& l) { Expect(l, sqOUTER); });
                                            }}});
                      }},
                     {sqJOIN, [](L&) {}}});
}

// A bare JOIN is an inner join as written with INNER.
std::unique_ptr<TSQLJoinKind> SQL92Parser::BJoinKind() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 1) return Make<TSQLJoinKindInner>(c);
    if (TakeAlternative(2) == 0) {
        TakeToken(sqINNER);
        return Make<TSQLJoinKindInner>(c);
    }
    std::unique_ptr<TSQLJoinKindOuter> outer;
    switch (TakeOneOf(kOuterSides).Kind) {
        case sqLEFT: outer = Make<TSQLJoinKindLeft>(c); break;
        case sqRIGHT: outer = Make<TSQLJoinKindRight>(c); break;
        default: outer = Make<TSQLJoinKindFull>(c); break;
    }
    if (TakeOption()) {
        TakeToken(sqOUTER);
        outer->OuterWritten = true;
    }
    return outer;
}

// ---- conditions

// AndExpression { OR AndExpression }
void SQL92Parser::RCondition(L& l) {
    RAnd(l);
    Loop(l, sqOR, [this](L& l) {
        Expect(l, sqOR);
        RAnd(l);
    });
}

void SQL92Parser::RAnd(L& l) {
    RNot(l);
    Loop(l, sqAND, [this](L& l) {
        Expect(l, sqAND);
        RNot(l);
    });
}

Node SQL92Parser::BCondition() {
    std::vector<Node> operands;
    operands.push_back(BAnd());
    while (LoopAgain()) {
        TakeToken(sqOR);
        operands.push_back(BAnd());
    }
    return MakeLogicalChain<TSQLExpressionOr>(GetContext(), std::move(operands));
}

Node SQL92Parser::BAnd() {
    std::vector<Node> operands;
    operands.push_back(BNot());
    while (LoopAgain()) {
        TakeToken(sqAND);
        operands.push_back(BNot());
    }
    return MakeLogicalChain<TSQLExpressionAnd>(GetContext(), std::move(operands));
}

// NOT NotExpression | Predicate; NOT LIKE, NOT BETWEEN and NOT IN belong to
// the predicate.
void SQL92Parser::RNot(L& l) {
    Alternatives(l, {{sqNOT,
                      [this](L& l) {
                          Lookahead2NotInSet(l, TvtKinds{sqLIKE, sqBETWEEN, sqIN});
                          Expect(l, sqNOT);
                          RNot(l);
                      }},
                     {Sets().ConditionStart, [this](L& l) { RPredicate(l); }}});
}

Node SQL92Parser::BNot() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(sqNOT);
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), BNot());
}

// '(' Expression ')' | [ ValueExpression ] PredicateTail | EXISTS '(' SubSelectStatement ')';
// the left operand may be left out only while FullExpressions is off.
void SQL92Parser::RPredicate(L& l) {
    Alternatives(l, {{sqLParen,
                      [this](L& l) {
                          Expect(l, sqLParen);
                          RCondition(l);
                          Expect(l, sqRParen);
                      }},
                     {Sets().PredicateStart,
                      [this](L& l) {
                          const TvtKindSet& none = FullExpressions ? Sets().None : Sets().PredicateOperator;
                          Alternatives(l, {{none, [](L&) {}}, {Sets().ValueStart, [this](L& l) { RValue(l); }}});
                          RPredicateTail(l);
                      }},
                     {sqEXISTS, [this](L& l) {
                          Expect(l, sqEXISTS);
                          Expect(l, sqLParen);
                          RSubSelectStatement(l);
                          Expect(l, sqRParen);
                      }}});
}

Node SQL92Parser::BPredicate() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            TakeToken(sqLParen);
            Node inner = BCondition();
            TakeToken(sqRParen);
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: {
            Node operand = TakeAlternative(2) == 0 ? nullptr : BValue();
            return BPredicateTail(std::move(operand));
        }
        default: {
            TakeToken(sqEXISTS);
            TakeToken(sqLParen);
            auto exists = Make<TSQLExpressionExists>(c);
            exists->SubQuery.Set(BSubSelectStatement());
            TakeToken(sqRParen);
            return exists;
        }
    }
}

// '=' ( TRUE | FALSE ) (FullExpressions off) | comparison ( value | quantified sub-query )
// | IS [ NOT ] NULL | [ NOT ] LIKE v [ ESCAPE v ] | [ NOT ] BETWEEN v AND v | [ NOT ] IN ( ... )
void SQL92Parser::RPredicateTail(L& l) {
    const GrammarSets& s = Sets();
    Alternatives(l, {{FullExpressions ? s.None : kEqFirst,
                      [this](L& l) {
                          Expect(l, sqEq);
                          ExpectOneOf(l, kBooleans);
                      }},
                     {s.Comparison,
                      [this](L& l) {
                          ExpectOneOf(l, kComparisonOps);
                          Alternatives(l, {{Sets().ValueStart, [this](L& l) { RValue(l); }},
                                           {{sqALL, sqSOME, sqANY}, [this](L& l) {
                                                ExpectOneOf(l, kQuantifiers);
                                                Expect(l, sqLParen);
                                                RSubSelectStatement(l);
                                                Expect(l, sqRParen);
                                            }}});
                      }},
                     {sqIS,
                      [this](L& l) {
                          Expect(l, sqIS);
                          Option(l, sqNOT, [this](L& l) { Expect(l, sqNOT); });
                          Expect(l, sqNULL);
                      }},
                     {{sqLIKE, sqNOT},
                      [this](L& l) {
                          Option(l, sqNOT, [this](L& l) { Expect(l, sqNOT); });
                          Expect(l, sqLIKE);
                          RValue(l);
                          Option(l, sqESCAPE, [this](L& l) {
                              Expect(l, sqESCAPE);
                              RValue(l);
                          });
                      }},
                     {{sqBETWEEN, sqNOT},
                      [this](L& l) {
                          Option(l, sqNOT, [this](L& l) { Expect(l, sqNOT); });
                          Expect(l, sqBETWEEN);
                          RValue(l);
                          Expect(l, sqAND);
                          RValue(l);
                      }},
                     {{sqIN, sqNOT}, [this](L& l) { RInTail(l); }}});
}

void SQL92Parser::RInTail(L& l) {
    Option(l, sqNOT, [this](L& l) { Expect(l, sqNOT); });
    Expect(l, sqIN);
    Expect(l, sqLParen);
    Alternatives(l, {{Sets().QueryStart,
                      [this](L& l) {
                          LookaheadPastRun(l, sqLParen, kSelect);
                          RSubSelectStatement(l);
                      }},
                     {Sets().ValueStart, [this](L& l) { RExpressionList(l); }}});
    Expect(l, sqRParen);
}

Node SQL92Parser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(6)) {
        case 0: {
            TakeToken(sqEq);
            auto k = Make<TSQLExpressionConstant>(c);
            k->AddKeyword(Written(TakeOneOf(kBooleans).Kind));
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), TSQLOperator::CreateWithText(c, "="),
                                                            std::move(k));
        }
        case 1: {
            auto op = TSQLOperator::CreateWithText(c, TakeOneOf(kComparisonOps).Text);
            if (TakeAlternative(2) == 0) {
                auto bin = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
                bin->Right.Set(BValue());
                return bin;
            }
            const int q = TakeAlternative(kQuantifiers.Count());
            TakeToken(kQuantifiers[q]);
            TakeToken(sqLParen);
            auto comp = TSQLExpressionCompWithSubQuery::CreateWith<TSQLExpressionCompWithSubQuery>(
                c, std::move(operand), std::move(op));
            comp->SubQuery.Set(BSubSelectStatement());
            TakeToken(sqRParen);
            comp->Quantifier = static_cast<unsigned char>(q);
            return comp;
        }
        case 2: {
            TakeToken(sqIS);
            auto test = Make<TSQLExpressionIsNull>(c);
            if (TakeOption()) {
                TakeToken(sqNOT);
                test->Negated = true;
            }
            TakeToken(sqNULL);
            test->Operand.Set(std::move(operand));
            return test;
        }
        case 3: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            if (TakeOption()) {
                TakeToken(sqNOT);
                like->Negated = true;
            }
            TakeToken(sqLIKE);
            like->Keyword = "Like";
            like->Pattern.Set(BValue());
            if (TakeOption()) {
                TakeToken(sqESCAPE);
                like->Escape.Set(BValue());
            }
            return like;
        }
        case 4: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            if (TakeOption()) {
                TakeToken(sqNOT);
                between->Negated = true;
            }
            TakeToken(sqBETWEEN);
            between->Low.Set(BValue());
            TakeToken(sqAND);
            between->High.Set(BValue());
            return between;
        }
        default: return BInTail(std::move(operand));
    }
}

Node SQL92Parser::BInTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    const bool negated = TakeOption();
    if (negated) TakeToken(sqNOT);
    TakeToken(sqIN);
    TakeToken(sqLParen);
    Node result;
    if (TakeAlternative(2) == 0) {
        auto in = Make<TSQLExpressionInSubQuery>(c);
        in->Operand.Set(std::move(operand));
        in->SubQuery.Set(BSubSelectStatement());
        in->Negated = negated;
        result = std::move(in);
    } else {
        auto in = Make<TSQLExpressionInSet>(c);
        in->Operand.Set(std::move(operand));
        in->Values.Set(BExpressionList());
        in->Negated = negated;
        result = std::move(in);
    }
    TakeToken(sqRParen);
    return result;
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
                          LookaheadPastRun(l, sqLParen, kSelect);
                          Expect(l, sqLParen);
                          RSubSelectStatement(l);
                          Expect(l, sqRParen);
                      }},
                     {sqCASE, [this](L& l) { RCase(l); }},
                     {sqCAST, [this](L& l) { RCast(l); }},
                     {sqEXTRACT, [this](L& l) { RExtract(l); }},
                     {sqSUBSTRING, [this](L& l) { RSubstring(l); }},
                     {sqQuestion,
                      [this](L& l) {
                          Expect(l, sqQuestion);
                          Option(l, sqInteger, [this](L& l) { Expect(l, sqInteger); });
                      }},
                     {sqColon, [this](L& l) {
                          Expect(l, sqColon);
                          Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                                           TW_TOKEN_ALT(sqInteger)});
                      }}});
}

Node SQL92Parser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(11)) {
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
        case 9: {
            auto p = Make<TSQLExpressionParameter>(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(sqQuestion).Text));
            if (TakeOption()) p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(sqInteger).Text));
            return p;
        }
        default: {
            auto p = Make<TSQLExpressionParameter>(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(sqColon).Text));
            if (TakeAlternative(2) == 0)
                p->Name.Set(BuildIdentifier());
            else
                p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(sqInteger).Text));
            return p;
        }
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

void SQL92Parser::RExpressionList(L& l) {
    RValue(l);
    Loop(l, sqComma, [this](L& l) {
        Expect(l, sqComma);
        RValue(l);
    });
}

std::unique_ptr<TSQLExpressionsList> SQL92Parser::BExpressionList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BValue());
    while (LoopAgain()) {
        TakeToken(sqComma);
        list->Add(BValue());
    }
    return list;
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

// CASE ( v WHEN v THEN v { WHEN v THEN v } | WHEN c THEN v { WHEN c THEN v } ) [ ELSE v ] END
void SQL92Parser::RCase(L& l) {
    Expect(l, sqCASE);
    Alternatives(l, {{Sets().ValueStart,
                      [this](L& l) {
                          RValue(l);
                          RWhens(l, true);
                      }},
                     {sqWHEN, [this](L& l) { RWhens(l, false); }}});
    Option(l, sqELSE, [this](L& l) {
        Expect(l, sqELSE);
        RValue(l);
    });
    Expect(l, sqEND);
}

// WHEN ( v | c ) THEN v { WHEN ... }: a value after a simple CASE's operand,
// a condition in a searched CASE.
void SQL92Parser::RWhens(L& l, bool simple) {
    RWhen(l, simple);
    Loop(l, sqWHEN, [this, simple](L& l) { RWhen(l, simple); });
}

void SQL92Parser::RWhen(L& l, bool simple) {
    Expect(l, sqWHEN);
    if (simple)
        RValue(l);
    else
        RCondition(l);
    Expect(l, sqTHEN);
    RValue(l);
}

Node SQL92Parser::BCase() {
    auto k = Make<TSQLExpressionCaseFunction>(GetContext());
    TakeToken(sqCASE);
    const bool simple = TakeAlternative(2) == 0;
    if (simple) k->CaseOperand.Set(BValue());
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(sqWHEN);
        Node when = simple ? BValue() : BCondition();
        TakeToken(sqTHEN);
        k->AddBranch(std::move(when), BValue());
    }
    if (TakeOption()) {
        TakeToken(sqELSE);
        k->ElseValue.Set(BValue());
    }
    TakeToken(sqEND);
    return k;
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

// ( INT | INTEGER | SMALLINT | REAL | DOUBLE PRECISION | DATE )
// | ( [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ] | VARCHAR | NCHAR [ VARYING ] | BIT [ VARYING ] | FLOAT ) [ ( n ) ]
// | ( DECIMAL | DEC | NUMERIC ) [ ( n [ , n ] ) ]
// | ( TIME | TIMESTAMP ) [ ( n ) ] [ WITH TIME ZONE ]
// | INTERVAL qualifier
void SQL92Parser::RStandardType(L& l) {
    Alternatives(
        l, {{{sqINT, sqINTEGER, sqSMALLINT, sqREAL, sqDOUBLE, sqDATE},
             [this](L& l) {
                 Alternatives(l, {{{sqINT, sqINTEGER, sqSMALLINT, sqREAL, sqDATE},
                                   [this](L& l) { ExpectOneOf(l, kPlainTypes); }},
                                  {sqDOUBLE, [this](L& l) {
                                       Expect(l, sqDOUBLE);
                                       Expect(l, sqPRECISION);
                                   }}});
             }},
            {{sqFLOAT, sqNATIONAL, sqNCHAR, sqBIT, sqVARCHAR, sqCHARACTER, sqCHAR},
             [this](L& l) {
                 Alternatives(l, {{{sqNATIONAL, sqCHARACTER, sqCHAR},
                                   [this](L& l) {
                                       Option(l, sqNATIONAL, [this](L& l) { Expect(l, sqNATIONAL); });
                                       ExpectOneOf(l, kCharWords);
                                       Option(l, sqVARYING, [this](L& l) { Expect(l, sqVARYING); });
                                   }},
                                  TW_TOKEN_ALT(sqVARCHAR),
                                  {sqNCHAR,
                                   [this](L& l) {
                                       Expect(l, sqNCHAR);
                                       Option(l, sqVARYING, [this](L& l) { Expect(l, sqVARYING); });
                                   }},
                                  {sqBIT,
                                   [this](L& l) {
                                       Expect(l, sqBIT);
                                       Option(l, sqVARYING, [this](L& l) { Expect(l, sqVARYING); });
                                   }},
                                  TW_TOKEN_ALT(sqFLOAT)});
                 RLength(l, false);
             }},
            {{sqDECIMAL, sqDEC, sqNUMERIC},
             [this](L& l) {
                 ExpectOneOf(l, kDecimalTypes);
                 RLength(l, true);
             }},
            {{sqTIME, sqTIMESTAMP},
             [this](L& l) {
                 ExpectOneOf(l, kTimeTypes);
                 RLength(l, false);
                 Option(l, sqWITH, [this](L& l) {
                     Expect(l, sqWITH);
                     Expect(l, sqTIME);
                     Expect(l, sqZONE);
                 });
             }},
            {sqINTERVAL, [this](L& l) { RInterval(l); }}});
}

void SQL92Parser::BStandardTypeInto(TastNodeWithList& tokens) {
    // The words after the first stand apart (a space node before each).
    auto optionalVarying = [&] {
        if (!TakeOption()) return;
        TakeToken(sqVARYING);
        tokens.AddKeyword("Varying", true, 2);
    };
    switch (TakeAlternative(5)) {
        case 0:
            if (TakeAlternative(2) == 0) {
                tokens.AddKeyword(Written(TakeOneOf(kPlainTypes).Kind));
            } else {
                TakeToken(sqDOUBLE);
                TakeToken(sqPRECISION);
                tokens.AddKeyword("Double");
                tokens.AddKeyword("Precision", true, 2);
            }
            break;
        case 1: {
            switch (TakeAlternative(5)) {
                case 0:
                    if (TakeOption()) {
                        TakeToken(sqNATIONAL);
                        tokens.AddKeyword("National");
                        tokens.AddSpace(2);
                    }
                    tokens.AddKeyword(Written(TakeOneOf(kCharWords).Kind));
                    optionalVarying();
                    break;
                case 1: TakeToken(sqVARCHAR); tokens.AddKeyword("VarChar"); break;
                case 2:
                    TakeToken(sqNCHAR);
                    tokens.AddKeyword("NChar");
                    optionalVarying();
                    break;
                case 3:
                    TakeToken(sqBIT);
                    tokens.AddKeyword("Bit");
                    optionalVarying();
                    break;
                default: TakeToken(sqFLOAT); tokens.AddKeyword("Float"); break;
            }
            BLengthInto(tokens, false);
            break;
        }
        case 2:
            tokens.AddKeyword(Written(TakeOneOf(kDecimalTypes).Kind));
            BLengthInto(tokens, true);
            break;
        case 3:
            tokens.AddKeyword(Written(TakeOneOf(kTimeTypes).Kind));
            BLengthInto(tokens, false);
            if (TakeOption()) {
                TakeToken(sqWITH);
                TakeToken(sqTIME);
                TakeToken(sqZONE);
                tokens.AddKeyword("With", true, 2);
                tokens.AddKeyword("Time", true, 2);
                tokens.AddKeyword("Zone", true, 2);
            }
            break;
        default: BIntervalInto(tokens); break;
    }
}

// [ '(' integer [ ',' integer ] ')' ], the second number only with `scale`.
void SQL92Parser::RLength(L& l, bool scale) {
    Option(l, sqLParen, [this, scale](L& l) {
        Expect(l, sqLParen);
        Expect(l, sqInteger);
        if (scale)
            Option(l, sqComma, [this](L& l) {
                Expect(l, sqComma);
                Expect(l, sqInteger);
            });
        Expect(l, sqRParen);
    });
}

void SQL92Parser::BLengthInto(TastNodeWithList& tokens, bool scale) {
    if (!TakeOption()) return;
    TakeToken(sqLParen);
    tokens.AddSymbol("(");
    tokens.AddNumber(TakeToken(sqInteger).Text);
    if (scale && TakeOption()) {
        TakeToken(sqComma);
        tokens.AddSymbol(",");
        tokens.AddNumber(TakeToken(sqInteger).Text);
    }
    TakeToken(sqRParen);
    tokens.AddSymbol(")");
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
