/*
 * Parses SQL-92 SELECT statements, and those of dialects that supply their own Grammar, in two
 * passes over the same tokens. A rule comes as a pair: its R method follows all readings still
 * possible as a list of paths and records the choices made, and its B method replays those choices
 * through TakeAlternative, TakeOption and LoopAgain while it takes tokens and makes nodes. The two
 * must therefore ask the same questions in the same order, with the same number of alternatives.
 * Token kinds, first sets and written words come from the Grammar, which is built once from a
 * GrammarDialect. Where brackets could multiply the paths, tables computed from the whole text
 * drop hopeless ones early.
 */
#include "querybuilder/dialects/sql92/SQL92Pars.h"

#include <utility>
#include <vector>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

namespace sql92 {

// The texts are what the builder writes, whatever case the query used: SUBSTRING becomes
// SubString. The array length is fixed, so it has to change with the entries; a length too large
// would put empty entries into the dialect's table and their kind into the BuiltinFunction set.
const KeywordEntry BuiltinFunctions[16] = {
    {"Position", sqPOSITION},         {"Char_Length", sqCHAR_LENGTH},
    {"Character_Length", sqCHARACTER_LENGTH}, {"Octet_Length", sqOCTET_LENGTH},
    {"Bit_Length", sqBIT_LENGTH},     {"Extract", sqEXTRACT},
    {"SubString", sqSUBSTRING},       {"Upper", sqUPPER},
    {"Lower", sqLOWER},               {"Convert", sqCONVERT},
    {"Translate", sqTRANSLATE},       {"Trim", sqTRIM},
    {"Current_Time", sqCURRENT_TIME}, {"Current_Timestamp", sqCURRENT_TIMESTAMP},
    {"NullIf", sqNULLIF},             {"Coalesce", sqCOALESCE}};

// The sets grow out of one another by copying, so the order of the statements matters: a kind
// added to PrimaryStart after ValueStart was copied from it would be missing from ValueStart and
// from the sets copied from that.
GrammarSets::GrammarSets(const GrammarDialect& d) {
    const GrammarKinds& k = d.Kinds;
    // The aggregate words and TRUE and FALSE count as identifiers here. So COUNT(x) is read as a
    // call of a dotted name, not of a function word, and a lone TRUE in a value becomes a column
    // reference.
    IdentifierStart = {k.sqIdentifier, k.sqAVG, k.sqMAX, k.sqMIN, k.sqSUM, k.sqCOUNT, k.sqTRUE, k.sqFALSE};
    for (const QuotedIdentifierKind& q : d.QuotedIdentifiers) IdentifierStart.Add(q.Kind);
    for (const KeywordEntry& f : d.BuiltinFunctions) BuiltinFunction.Add(f.Kind);
    // This set only opens the constant alternative; the token itself is matched against the
    // Constants list of Grammar, so the two must hold the same kinds. In SQL-92, CURRENT_TIMESTAMP
    // is also a built-in function word, and a bracket after it tells the call from the constant.
    ConstantStart = {k.sqInteger,      k.sqReal,         k.sqString,        k.sqHexNumber,
                     k.sqDateTimeEscape, k.sqNULL,       k.sqCURRENT_USER,  k.sqSESSION_USER,
                     k.sqSYSTEM_USER,  k.sqCURRENT_TIMESTAMP};
    for (int i = 0; i < d.ParameterPrefixes.Count(); ++i) ParameterPrefix.Add(d.ParameterPrefixes[i]);
    PrimaryStart.Add(IdentifierStart).Add(ConstantStart).Add(BuiltinFunction).Add(ParameterPrefix);
    for (int kind : {k.sqCASE, k.sqCAST, k.sqLParen, k.sqQuestion}) PrimaryStart.Add(kind);
    ValueStart = PrimaryStart;
    ValueStart.Add(k.sqPlus).Add(k.sqMinus).Add(k.sqTILDE);
    FunctionStart = IdentifierStart;
    FunctionStart.Add(BuiltinFunction);
    Comparison = {k.sqEq, k.sqNe, k.sqBangEq, k.sqLe, k.sqBangGt, k.sqLt, k.sqGe, k.sqBangLt, k.sqGt};
    PredicateOperator = Comparison;
    for (int kind : {k.sqIS, k.sqLIKE, k.sqBETWEEN, k.sqIN, k.sqNOT}) PredicateOperator.Add(kind);
    PredicateStart = ValueStart;
    // With the operators in it, this set also admits a predicate that begins with its operator,
    // with no value in front. ConditionStart takes them over by copying.
    PredicateStart.Add(PredicateOperator);
    ConditionStart = PredicateStart;
    ConditionStart.Add(k.sqEXISTS);
    SelectListStart = ValueStart;
    SelectListStart.Add(k.sqStar);
    TypeWord = {k.sqSMALLINT, k.sqDEC,      k.sqTIMESTAMP, k.sqREAL,    k.sqDATE,      k.sqNATIONAL, k.sqCHAR,
                k.sqNCHAR,    k.sqBIT,      k.sqDOUBLE,    k.sqNUMERIC, k.sqINTEGER,   k.sqTIME,     k.sqFLOAT,
                k.sqINTERVAL, k.sqINT,      k.sqDECIMAL,   k.sqCHARACTER, k.sqVARCHAR};
    ArgumentStart = d.ConditionFirstArgument ? ConditionStart : ValueStart;
    // The closing bracket belongs here because the argument list may be empty: in f() it is the
    // token that has to open the argument alternative of RFunctionCall.
    ArgumentStart.Add(k.sqALL).Add(k.sqDISTINCT).Add(k.sqRParen);
    AliasStart = IdentifierStart;
    AliasStart.Add(k.sqString);
    ItemAliasStart = AliasStart;
    ItemAliasStart.Add(k.sqAS);
    // A table's alias, unlike a select item's, may not be a string, so this set starts from
    // IdentifierStart and not from AliasStart.
    ObjectAliasStart = IdentifierStart;
    ObjectAliasStart.Add(k.sqAS);
    TableSourceStart = IdentifierStart;
    TableSourceStart.Add(k.sqLParen);
    // The comma counts as a join, so that FROM a, b goes on after a just as FROM a CROSS JOIN b
    // does.
    JoinStart = {k.sqCROSS, k.sqRIGHT, k.sqJOIN, k.sqFULL, k.sqINNER, k.sqComma, k.sqLEFT};
    QueryStart = {k.sqSELECT, k.sqLParen};
    // These words mark a list item as a possible condition when ComputeBracketTables scans the
    // text. A dialect with a further condition word needs it here, or the lookaheads would drop
    // conditions written with that word alone.
    ConditionWord = PredicateOperator;
    ConditionWord.Add(k.sqEXISTS).Add(k.sqAND).Add(k.sqOR);
    // After TRUE or FALSE, one of these tokens means that the word only begins a longer value, as
    // in TRUE + 1 or TRUE.x; LookaheadComparedValue asks for them.
    ValueGoesOn = {k.sqDot,   k.sqLParen, k.sqPlus,  k.sqMinus, k.sqConcat,
                   k.sqStar,  k.sqSlash,  k.sqPercent};
}

namespace {

std::vector<IntervalRange> IntervalRangesOf(const GrammarKinds& k) {
    // An entry holds the start field, the end fields other than SECOND, and whether SECOND may end
    // the range. The position is the decision number that RInterval records and BIntervalInto uses
    // as an index. MINUTE has no other end fields, so it can only run to SECOND, while YEAR can
    // only run to MONTH.
    return {{k.sqYEAR, {k.sqMONTH}, false},
            {k.sqDAY, {k.sqHOUR, k.sqMINUTE}, true},
            {k.sqHOUR, {k.sqMINUTE}, true},
            {k.sqMINUTE, {}, true}};
}

// How the builders write the keywords of types, fields and constants.
std::vector<KeywordEntry> WrittenWordsOf(const GrammarKinds& k) {
    // Every keyword kind that a builder passes to Written needs an entry here. A kind added to the
    // constant, type or field lists of Grammar without one would be recognized and then throw
    // while the tree is built.
    return {{"Int", k.sqINT},           {"Integer", k.sqINTEGER},   {"SmallInt", k.sqSMALLINT},
            {"Real", k.sqREAL},         {"Date", k.sqDATE},         {"Char", k.sqCHAR},
            {"Character", k.sqCHARACTER}, {"VarChar", k.sqVARCHAR}, {"NChar", k.sqNCHAR},
            {"Bit", k.sqBIT},           {"Float", k.sqFLOAT},       {"Decimal", k.sqDECIMAL},
            {"Dec", k.sqDEC},           {"Numeric", k.sqNUMERIC},   {"Time", k.sqTIME},
            {"TimeStamp", k.sqTIMESTAMP}, {"Year", k.sqYEAR},       {"Month", k.sqMONTH},
            {"Day", k.sqDAY},           {"Hour", k.sqHOUR},         {"Minute", k.sqMINUTE},
            {"Second", k.sqSECOND},     {"TimeZone_Hour", k.sqTIMEZONE_HOUR}, {"TimeZone_Minute", k.sqTIMEZONE_MINUTE},
            {"Null", k.sqNULL},         {"Current_TimeStamp", k.sqCURRENT_TIMESTAMP}, {"Current_User", k.sqCURRENT_USER},
            {"Session_User", k.sqSESSION_USER}, {"System_User", k.sqSYSTEM_USER}, {"True", k.sqTRUE},
            {"False", k.sqFALSE}};
}

template <class Entries>
std::string TextOf(const Entries& table, int kind) {
    for (const KeywordEntry& w : table)
        if (w.Kind == kind) return w.Text;
    // Reached when a list of accepted kinds and its table of texts have drifted apart, not by
    // anything a user types wrongly.
    throw EvtReplayError("No written form for token kind " + std::to_string(kind));
}

}  // namespace

namespace {

// The grammar's kinds and sets as the standard productions read them.
TvtStandardKinds StandardKindsOf(const Grammar& g) {
    // The grammar is still under construction when this runs, as Standard is one of its own
    // members. Only the members read here, K, Sets, SetOperators and ComparisonOps, have to be
    // initialized by then.
    const GrammarKinds& k = g.K;
    TvtStandardKinds s;
    s.LParen = k.sqLParen, s.RParen = k.sqRParen, s.Comma = k.sqComma, s.Eq = k.sqEq, s.Question = k.sqQuestion,
    s.Colon = k.sqColon, s.Integer = k.sqInteger;
    s.All = k.sqALL, s.And = k.sqAND, s.Any = k.sqANY, s.As = k.sqAS, s.Between = k.sqBETWEEN, s.By = k.sqBY,
    s.Case = k.sqCASE, s.Cross = k.sqCROSS, s.Else = k.sqELSE, s.End = k.sqEND, s.Escape = k.sqESCAPE,
    s.Exists = k.sqEXISTS, s.False = k.sqFALSE, s.Full = k.sqFULL, s.Group = k.sqGROUP, s.In = k.sqIN,
    s.Inner = k.sqINNER, s.Is = k.sqIS, s.Join = k.sqJOIN, s.Left = k.sqLEFT, s.Like = k.sqLIKE, s.Not = k.sqNOT,
    s.Null = k.sqNULL, s.On = k.sqON, s.Or = k.sqOR, s.Order = k.sqORDER, s.Outer = k.sqOUTER, s.Right = k.sqRIGHT,
    s.Select = k.sqSELECT, s.Some = k.sqSOME, s.Then = k.sqTHEN, s.True = k.sqTRUE, s.When = k.sqWHEN;
    s.Char = k.sqCHAR, s.Character = k.sqCHARACTER, s.Dec = k.sqDEC, s.Decimal = k.sqDECIMAL, s.Double = k.sqDOUBLE,
    s.Float = k.sqFLOAT, s.National = k.sqNATIONAL, s.NChar = k.sqNCHAR, s.Numeric = k.sqNUMERIC,
    s.Precision = k.sqPRECISION, s.Time = k.sqTIME, s.Timestamp = k.sqTIMESTAMP, s.Varchar = k.sqVARCHAR,
    s.Varying = k.sqVARYING, s.Bit = k.sqBIT, s.With = k.sqWITH, s.Zone = k.sqZONE;
    s.SetOperators = g.SetOperators;
    s.Comparisons = g.ComparisonOps;
    s.IdentifierStart = g.Sets.IdentifierStart;
    s.ValueStart = g.Sets.ValueStart;
    s.TableSourceStart = g.Sets.TableSourceStart;
    // Complete runs once the kinds and basic sets are in and before the sets below are assigned,
    // so the grammar's own sets are the ones that remain.
    s.Complete();
    // The grammar's own sets where it words them otherwise.
    s.PredicateOperator = g.Sets.PredicateOperator;
    s.PredicateStart = g.Sets.PredicateStart;
    s.ConditionStart = g.Sets.ConditionStart;
    s.QueryStart = g.Sets.QueryStart;
    s.JoinStart = g.Sets.JoinStart;
    s.ObjectAliasStart = g.Sets.ObjectAliasStart;
    s.ComparisonStart = g.Sets.Comparison;
    return s;
}

}  // namespace

// C++ initializes members in the order of their declaration in the class, whatever the order here.
// Dialect has to be declared before K and Sets, which read it, and Standard after everything
// StandardKindsOf uses. The operators come twice: a First set decides whether a loop or
// alternative is entered, and the matching Ops list recognizes the token and takes it again in the
// build, so a new operator must go into both.
Grammar::Grammar(GrammarDialect dialect)
    : Dialect(std::move(dialect)),
      K(Dialect.Kinds),
      Sets(Dialect),
      SetOperators{K.sqUNION, K.sqEXCEPT, K.sqINTERSECT},
      OrderKinds{K.sqASC, K.sqDESC},
      AdditiveOps{K.sqPlus, K.sqMinus, K.sqConcat},
      MultiplicativeOps{K.sqStar, K.sqSlash, K.sqPercent},
      UnaryOps{K.sqMinus, K.sqPlus, K.sqTILDE},
      ComparisonOps{K.sqEq, K.sqNe, K.sqBangEq, K.sqLe, K.sqBangGt, K.sqLt, K.sqGe, K.sqBangLt, K.sqGt},
      QuantifierWords{K.sqALL, K.sqDISTINCT},
      Constants{K.sqInteger,      K.sqReal,         K.sqNULL,        K.sqString,         K.sqHexNumber,
                K.sqDateTimeEscape, K.sqCURRENT_USER, K.sqSESSION_USER, K.sqSYSTEM_USER, K.sqCURRENT_TIMESTAMP},
      Booleans{K.sqTRUE, K.sqFALSE},
      CharWords{K.sqCHAR, K.sqCHARACTER},
      PlainTypes{K.sqINT, K.sqINTEGER, K.sqSMALLINT, K.sqREAL, K.sqDATE},
      DecimalTypes{K.sqDECIMAL, K.sqDEC, K.sqNUMERIC},
      TimeTypes{K.sqTIME, K.sqTIMESTAMP},
      ExtractFields{K.sqYEAR,   K.sqMONTH,  K.sqDAY,           K.sqHOUR,
                    K.sqMINUTE, K.sqSECOND, K.sqTIMEZONE_HOUR, K.sqTIMEZONE_MINUTE},
      NonSecondFields{K.sqYEAR, K.sqMONTH, K.sqDAY, K.sqHOUR, K.sqMINUTE},
      AdditiveFirst{K.sqPlus, K.sqMinus, K.sqConcat},
      MultiplicativeFirst{K.sqStar, K.sqSlash, K.sqPercent},
      UnaryFirst{K.sqMinus, K.sqPlus, K.sqTILDE},
      NonSecondFirst{K.sqYEAR, K.sqMONTH, K.sqDAY, K.sqHOUR, K.sqMINUTE},
      FieldFirst{K.sqYEAR, K.sqMONTH, K.sqDAY, K.sqHOUR, K.sqMINUTE, K.sqSECOND},
      SelectFirst{K.sqSELECT},
      IntervalRanges(IntervalRangesOf(K)),
      WrittenWords(WrittenWordsOf(K)),
      Standard(StandardKindsOf(*this)) {}

std::string Grammar::Written(int kind) const { return TextOf(WrittenWords, kind); }
std::string Grammar::FunctionText(int kind) const { return TextOf(Dialect.BuiltinFunctions, kind); }

const Grammar& SQL92Grammar() {
    // Built by the first call and alive until the program ends, so parsers can refer to it without
    // owning it. C++ makes the initialization of such a local run once even when threads race for
    // it.
    static const Grammar grammar([] {
        GrammarDialect d;
        GrammarKinds& k = d.Kinds;
        // The values are matched to the members of GrammarKinds by position alone. They share one
        // type, so two swapped entries would compile and quietly exchange two tokens.
        k = {sqInteger, sqReal,      sqDateTimeEscape, sqIdentifier, sqHexNumber, sqString,  sqDot,
             sqComma,   sqSemicolon, sqLParen,         sqRParen,     sqStar,      sqEq,      sqDotStar,
             sqPlus,    sqMinus,     sqConcat,         sqSlash,      sqPercent,   sqQuestion, sqColon,
             sqNe,      sqBangEq,    sqLe,             sqBangGt,     sqLt,        sqGe,      sqBangLt,
             sqGt,      sqTILDE};
// Copies the scanner's kind of each listed keyword into the member of the same name: for SELECT it
// expands to k.sqSELECT = sqSELECT. A keyword added to the list must therefore exist in both.
#define TW_SQL92_OWN_KIND(name) k.sq##name = sq##name;
        TW_SQL92_GRAMMAR_KEYWORDS(TW_SQL92_OWN_KIND)
#undef TW_SQL92_OWN_KIND
        d.QuotedIdentifiers = {{sqQuotedIdentifier, "\"", "\""}};
        d.BuiltinFunctions.assign(std::begin(BuiltinFunctions), std::end(BuiltinFunctions));
        // The question mark is no prefix in this sense: RPrimary reads it in an alternative of its
        // own, where the number after it is optional.
        d.ParameterPrefixes = {sqColon};
        return d;
    }());
    return grammar;
}

const GrammarSets& Sets() { return SQL92Grammar().Sets; }

}  // namespace sql92

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;
// The rules below name tokens only through the grammar's kinds (K), never
// the SQL-92 scanner's, so that another dialect's tokens read the same.
using sql92::GrammarSets;
using sql92::IntervalRange;
using sql92::QuotedIdentifierKind;

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

}  // namespace

SQL92Parser::SQL92Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : SQL92Parser(scanner, context, sql92::SQL92Grammar()) {}

// The scanner has to deliver the token kinds that this grammar names, as the rules compare nothing
// else. The base class gets the same grammar in the form of its Standard member.
SQL92Parser::SQL92Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, const sql92::Grammar& grammar)
    : TvtStandardParser(scanner, context, grammar.Standard), G(grammar), K(grammar.K) {}

// An alternative that consists of one token, which is also what opens it. The builder still has to
// take that token itself in the case with the matching number.
#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}

// ---- entries

void SQL92Parser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
// A Build entry replays the choices that the Recognize entry of the same name left behind, so it
// can only follow that one, over the same text.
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

// Identifier = identifier | a quoted name of the dialect's classes | AVG | MAX | MIN | SUM | COUNT | TRUE | FALSE
void SQL92Parser::RecognizeIdentifier(L& l) { ExpectInSet(l, G.Sets.IdentifierStart); }

std::unique_ptr<TastTokenIdentifier> SQL92Parser::BuildIdentifier() {
    // A quoted name loses the marks of its own class, since a dialect may list several classes
    // with different ones. Any other word keeps the spelling of the query, including COUNT or TRUE
    // used as a name.
    const TvtToken& t = TakeTokenInSet(G.Sets.IdentifierStart);
    for (const QuotedIdentifierKind& q : G.Dialect.QuotedIdentifiers)
        if (t.Kind == q.Kind)
            return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, q.Open, q.Close));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// ---- statements

// QueryExpression [ ORDER BY ... ] [ ';' ]
void SQL92Parser::RSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, K.sqORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, K.sqSemicolon, [this](L& l) { Expect(l, K.sqSemicolon); });
}

Node SQL92Parser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    // The semicolon leaves nothing in the tree, yet its decision and its token must still be
    // taken, or the replay would stop short of the end of the statement.
    if (TakeOption()) TakeToken(K.sqSemicolon);
    return st;
}

void SQL92Parser::ROrderByClause(L& l) {
    Expect(l, K.sqORDER);
    Expect(l, K.sqBY);
    ROrderByItem(l);
    Loop(l, K.sqComma, [this](L& l) {
        Expect(l, K.sqComma);
        ROrderByItem(l);
    });
}

void SQL92Parser::ROrderByItem(L& l) {
    RValue(l);
    Option(l, {K.sqASC, K.sqDESC}, [this](L& l) { ExpectOneOf(l, G.OrderKinds); });
}

std::unique_ptr<TSQLOrderByClause> SQL92Parser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(K.sqORDER);
    // The first round runs without asking LoopAgain, because the recognizer reads the first item
    // outside its loop. For ORDER BY a, b DESC the rounds take BY and a, then, after LoopAgain
    // said yes, the comma, b and DESC; the next LoopAgain says no.
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(first ? K.sqBY : K.sqComma);
        Node expr = BValue();
        bool descending = false;
        // An item with no direction and one with ASC give the same node, so a written ASC is not
        // kept.
        if (TakeOption()) descending = TakeOneOf(G.OrderKinds).Kind == K.sqDESC;
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending));
    }
    return order;
}

// SELECT [ ALL | DISTINCT ] SelectList [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
void SQL92Parser::RQuerySpecification(L& l) {
    Expect(l, K.sqSELECT);
    // Alternative 0 takes nothing and is open to any token, so the mode always leaves one decision
    // behind, 0 when no word was written. On DISTINCT both 0 and 2 are followed, and the first
    // path ends because the word cannot begin a select list.
    Alternatives(l, {{TvtFirst::Any(), [](L&) {}}, TW_TOKEN_ALT(K.sqALL), TW_TOKEN_ALT(K.sqDISTINCT)});
    RSelectList(l);
    Option(l, K.sqFROM, [this](L& l) {
        Expect(l, K.sqFROM);
        // The table after FROM is optional, so a query still being typed, such as SELECT a FROM,
        // is accepted; the builder then makes a FROM clause with no sources in it.
        Option(l, G.Sets.TableSourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, K.sqWHERE, [this](L& l) {
        Expect(l, K.sqWHERE);
        RCondition(l);
    });
    Option(l, K.sqGROUP, [this](L& l) { RGroupByClause(l); });
    Option(l, K.sqHAVING, [this](L& l) {
        Expect(l, K.sqHAVING);
        RCondition(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> SQL92Parser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    TakeToken(K.sqSELECT);
    // The numbers follow the order in RQuerySpecification: 0 for no mode, 1 for ALL, 2 for
    // DISTINCT. Without a word SelectMode stays unset, so a written ALL can be told from the
    // default.
    switch (TakeAlternative(3)) {
        case 1:
            TakeToken(K.sqALL);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 2:
            TakeToken(K.sqDISTINCT);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        default: break;
    }
    // BSelectList returns a general node although it makes a TSQLSelectItems on every path, which
    // is what the unchecked cast depends on. Releasing the pointer and wrapping it again hands the
    // ownership over without a copy.
    q->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectList().release())));
    if (TakeOption()) {
        auto from = Make<TSQLFromClause>(c);
        TakeToken(K.sqFROM);
        if (TakeOption()) BTableReference(*from);
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(K.sqWHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByClause().release())));
    if (TakeOption()) {
        TakeToken(K.sqHAVING);
        q->Having.Set(BCondition());
    }
    return q;
}

void SQL92Parser::RSelectList(L& l) {
    // The list as a whole may be empty, so SELECT FROM t is read. The builder answers with an
    // empty TSQLSelectItems and not with null.
    Option(l, G.Sets.SelectListStart, [this](L& l) {
        RSelectItem(l);
        Loop(l, K.sqComma, [this](L& l) {
            Expect(l, K.sqComma);
            RSelectItem(l);
        });
    });
}

Node SQL92Parser::BSelectList() {
    auto items = Make<TSQLSelectItems>(GetContext());
    if (!TakeOption()) return items;
    // BSelectItem gives a general node, so the base list's Add is named outright to take it.
    items->TastNodeWithList::Add(BSelectItem());
    while (LoopAgain()) {
        TakeToken(K.sqComma);
        items->TastNodeWithList::Add(BSelectItem());
    }
    return items;
}

// '*' | Alias '=' ValueExpression | QualifiedName '.*' | ValueExpression [ [ AS ] Alias ]
void SQL92Parser::RSelectItem(L& l) {
    const GrammarSets& s = G.Sets;
    // One identifier opens three of these alternatives, and a later token settles which survives:
    // a = b needs the equals sign, a.* the token '.*', and anything else is a value. They cannot
    // both fit a = 1, because a value expression contains no comparison. The order gives the case
    // numbers in BSelectItem.
    Alternatives(l, {TW_TOKEN_ALT(K.sqStar),
                     {s.AliasStart,
                      [this](L& l) {
                          RAlias(l);
                          Expect(l, K.sqEq);
                          RValue(l);
                      }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          Expect(l, K.sqDotStar);
                      }},
                     {s.ValueStart, [this](L& l) {
                          RValue(l);
                          // The outer option says that there is an alias, the inner one whether AS
                          // stands before it, so a AS b leaves yes, yes and a b leaves yes, no.
                          Option(l, G.Sets.ItemAliasStart, [this](L& l) {
                              Option(l, K.sqAS, [this](L& l) { Expect(l, K.sqAS); });
                              RAlias(l);
                          });
                      }}});
}

Node SQL92Parser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: TakeToken(K.sqStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            // The alias node is made and filled before the item exists, because in this form the
            // alias comes first in the text and tokens can only be taken in their order.
            auto alias = Make<TSQLAliasEqualsExpression>(c);
            BAliasInto(*alias);
            TakeToken(K.sqEq);
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            item->Alias.Set(std::move(alias));
            return item;
        }
        case 2: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BQualifiedName());
            TakeToken(K.sqDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            // Remembered before the value is built so that WrittenText covers exactly the tokens
            // of the value. Both calls have to stay ahead of the alias, whose tokens would
            // otherwise be part of the text.
            const int before = TakenTokenIndex();
            item->Expression.Set(BValue());
            item->WrittenText = TextTakenSince(before);
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                if (TakeOption()) {
                    TakeToken(K.sqAS);
                    // Records that AS was written, so the form with the word can be told from the
                    // one without.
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
    Alternatives(l, {{G.Sets.IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }}, TW_TOKEN_ALT(K.sqString)});
}

void SQL92Parser::BAliasInto(TSQLAliasExpression& alias) {
    if (TakeAlternative(2) == 0)
        alias.Name.Set(BuildIdentifier());
    else
        alias.Name.Set(TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(K.sqString).Text));
}

// [ [ [ Identifier '.' ] Identifier '.' ] Identifier '.' ] Identifier: server,
// database, schema and object; the count is settled by what follows.
void SQL92Parser::RQualifiedName(L& l) {
    // The options are nested, so an outer part has to be there before a further one in front of it
    // is asked for. For a.b the surviving path holds yes, no: the outer option is taken for a and
    // its dot, the middle one is not, and b is the last identifier. Three times yes gives four
    // parts, the most this rule reads.
    Option(l, G.Sets.IdentifierStart, [this](L& l) {
        Option(l, G.Sets.IdentifierStart, [this](L& l) {
            Option(l, G.Sets.IdentifierStart, [this](L& l) {
                RecognizeIdentifier(l);
                Expect(l, K.sqDot);
            });
            RecognizeIdentifier(l);
            Expect(l, K.sqDot);
        });
        RecognizeIdentifier(l);
        Expect(l, K.sqDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLDatabaseObject> SQL92Parser::BQualifiedName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    BQualifiedNameInto(*name);
    return name;
}

// Works on a name made by the caller, so that BColumnReference can put a table's parts and the
// column's into one object. The questions are nested as in RQualifiedName, and the parts are added
// from left to right.
void SQL92Parser::BQualifiedNameInto(TSQLQualifiedName& name) {
    if (TakeOption()) {
        if (TakeOption()) {
            if (TakeOption()) {
                name.AddPart(BuildIdentifier());
                TakeToken(K.sqDot);
            }
            name.AddPart(BuildIdentifier());
            TakeToken(K.sqDot);
        }
        name.AddPart(BuildIdentifier());
        TakeToken(K.sqDot);
    }
    name.AddPart(BuildIdentifier());
}

// '(' ( TableReference ')' | SubSelectStatement ')' ObjectAlias )
// | QualifiedName '(' ArgumentList ')' [ ObjectAlias ] | QualifiedName [ ObjectAlias ]
void SQL92Parser::RTableSource(L& l) {
    const GrammarSets& s = G.Sets;
    // A name opens both the function and the plain object, and the bracket after it decides. On x
    // the function path ends for want of that bracket, on x(1) the object path ends when nothing
    // accepts it.
    Alternatives(l, {{K.sqLParen,
                      [this](L& l) {
                          Expect(l, K.sqLParen);
                          // An opening bracket belongs to both first sets, so on a second bracket
                          // the join group and the sub-query are both candidates.
                          Alternatives(l, {{G.Sets.TableSourceStart,
                                            [this](L& l) {
                                                RTableReference(l);
                                                Expect(l, K.sqRParen);
                                            }},
                                           {G.Sets.QueryStart, [this](L& l) {
                                                // Drops the sub-query paths at once unless the run
                                                // of brackets ahead ends in SELECT. For ((a)) only
                                                // the group is then followed, instead of both
                                                // readings on each level.
                                                LookaheadPastRun(l, K.sqLParen, G.SelectFirst);
                                                RSubSelectStatement(l);
                                                Expect(l, K.sqRParen);
                                                // A sub-query in FROM must have an alias, so this
                                                // call stands outside any option; without an alias
                                                // this reading fails.
                                                RObjectAlias(l);
                                            }}});
                      }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          RQualifiedName(l);
                          Expect(l, K.sqLParen);
                          RArgumentList(l);
                          Expect(l, K.sqRParen);
                          Option(l, G.Sets.ObjectAliasStart, [this](L& l) { RObjectAlias(l); });
                      }},
                     {s.IdentifierStart, [this](L& l) {
                          RQualifiedName(l);
                          Option(l, G.Sets.ObjectAliasStart, [this](L& l) { RObjectAlias(l); });
                      }}});
}

std::unique_ptr<TSQLFromSource> SQL92Parser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            TakeToken(K.sqLParen);
            if (TakeAlternative(2) == 0) {
                auto group = Make<TSQLFromGroup>(c);
                BTableReference(*group);
                TakeToken(K.sqRParen);
                return group;
            }
            auto q = Make<TSQLFromQuery>(c);
            q->Statement.Set(BSubSelectStatement());
            TakeToken(K.sqRParen);
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BQualifiedName());
            TakeToken(K.sqLParen);
            // Empty brackets give a null list here, so a function source without arguments has
            // Arguments unset.
            f->Arguments.Set(BArgumentList());
            TakeToken(K.sqRParen);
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
    // Several rules may try a value from the same token, as the alternatives of a select item or a
    // bracketed primary do. The rule goes through Memo so that such attempts need not walk the
    // same tokens again.
    Memo(l, MemoValue, [this](L& l) {
        RMultiplicative(l);
        Loop(l, G.AdditiveFirst, [this](L& l) {
            ExpectOneOf(l, G.AdditiveOps);
            RMultiplicative(l);
        });
    });
}

// Sits between RValue and RUnary, which sets the precedence: in a + b * c the loop here takes b *
// c before the loop in RValue goes on. The sign '||' ranks with plus and minus.
void SQL92Parser::RMultiplicative(L& l) {
    RUnary(l);
    Loop(l, G.MultiplicativeFirst, [this](L& l) {
        ExpectOneOf(l, G.MultiplicativeOps);
        RUnary(l);
    });
}

void SQL92Parser::RUnary(L& l) {
    Alternatives(l, {{G.UnaryFirst,
                      [this](L& l) {
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, G.UnaryOps);
                              RUnary(l);
                          });
                      }},
                     {G.Sets.PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node SQL92Parser::BValue() {
    Node result = BMultiplicative();
    while (LoopAgain()) {
        // The tree built so far becomes the left operand of each new operator, so a - b - c turns
        // into (a - b) - c. The operator has to be taken here, before the right side is built,
        // since it comes first in the text.
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(G.AdditiveOps).Text);
        binary->Right.Set(BMultiplicative());
        result = std::move(binary);
    }
    return result;
}

Node SQL92Parser::BMultiplicative() {
    Node result = BUnary();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(G.MultiplicativeOps).Text);
        binary->Right.Set(BUnary());
        result = std::move(binary);
    }
    return result;
}

Node SQL92Parser::BUnary() {
    if (TakeAlternative(2) == 1) return BPrimary();
    // Prefix signs nest to the right: - - a gives a prefix node whose operand is another prefix
    // node around a. As they are read below the multiplicative level, -a * b is (-a) * b.
    const std::string op = TakeOneOf(G.UnaryOps).Text;
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BUnary());
    return prefix;
}

// '(' ValueExpression ')' | Constant | ColumnReference | FunctionCall | '(' SubSelectStatement ')'
// | CASE ... | CAST ... | EXTRACT ... | SUBSTRING ... | '?' [ integer ] | prefix ( Identifier | integer ),
// EXTRACT where the dialect reads it as a form of its own, the prefixes ':' and
// the dialect's others.
void SQL92Parser::RPrimary(L& l) {
    const GrammarSets& s = G.Sets;
    // The order fixes the case numbers 0 to 10 in BPrimary. Several alternatives share their first
    // token: a bracket opens 0 and 4, an identifier 2 and 3, and SUBSTRING 3 and 8, where FROM or
    // a comma after the first value decides. EXTRACT keeps number 7 even where the dialect has no
    // such form: it is then opened by the empty set, so the numbers behind it do not shift.
    Alternatives(l, {{K.sqLParen,
                      [this](L& l) {
                          Expect(l, K.sqLParen);
                          RValue(l);
                          Expect(l, K.sqRParen);
                      }},
                     {s.ConstantStart, [this](L& l) { ExpectOneOf(l, G.Constants); }},
                     {s.IdentifierStart, [this](L& l) { RColumnReference(l); }},
                     {s.FunctionStart, [this](L& l) { RFunctionCall(l); }},
                     {K.sqLParen,
                      [this](L& l) {
                          // Only a run of brackets that ends in SELECT opens a
                          // sub-query: the others are dropped before they are
                          // followed (deep brackets would multiply the paths).
                          LookaheadPastRun(l, K.sqLParen, G.SelectFirst);
                          Expect(l, K.sqLParen);
                          RSubSelectStatement(l);
                          Expect(l, K.sqRParen);
                      }},
                     {K.sqCASE, [this](L& l) { RCase(l); }},
                     {K.sqCAST, [this](L& l) { RCast(l); }},
                     {G.Dialect.ExtractForm ? TvtFirst(K.sqEXTRACT) : TvtFirst(s.None), [this](L& l) { RExtract(l); }},
                     {K.sqSUBSTRING, [this](L& l) { RSubstring(l); }},
                     {K.sqQuestion,
                      [this](L& l) {
                          Expect(l, K.sqQuestion);
                          Option(l, K.sqInteger, [this](L& l) { Expect(l, K.sqInteger); });
                      }},
                     {s.ParameterPrefix, [this](L& l) {
                          // Unlike the question mark, a prefix needs something after it: :name and
                          // :1 are read, a prefix alone is not.
                          ExpectOneOf(l, G.Dialect.ParameterPrefixes);
                          Alternatives(l, {{G.Sets.IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                                           TW_TOKEN_ALT(K.sqInteger)});
                      }}});
}

Node SQL92Parser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(11)) {
        case 0: {
            TakeToken(K.sqLParen);
            Node inner = BValue();
            TakeToken(K.sqRParen);
            // Brackets stay in the tree as a node, so (a + b) * c keeps them around its left
            // operand.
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
            TakeToken(K.sqLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubSelectStatement());
            TakeToken(K.sqRParen);
            return e;
        }
        case 5: return BCase();
        case 6: return BCast();
        case 7: return BExtract();
        case 8: return BSubstring();
        case 9: {
            auto p = Make<TSQLExpressionParameter>(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(K.sqQuestion).Text));
            if (TakeOption()) p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(K.sqInteger).Text));
            return p;
        }
        default: {
            auto p = Make<TSQLExpressionParameter>(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeOneOf(G.Dialect.ParameterPrefixes).Text));
            if (TakeAlternative(2) == 0)
                p->Name.Set(BuildIdentifier());
            else
                p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(K.sqInteger).Text));
            return p;
        }
    }
}

// integer | real | NULL | string | hex_number | datetime_escape | CURRENT_TIMESTAMP
// | CURRENT_USER | SESSION_USER | SYSTEM_USER
Node SQL92Parser::BConstant() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    // Whatever is neither a number, a string nor a date-time escape is a keyword here. It is
    // written with the grammar's spelling, so null and NULL both come out as Null, while numbers
    // keep the text of the query.
    const TvtToken& t = TakeOneOf(G.Constants);
    if (t.Kind == K.sqInteger || t.Kind == K.sqReal || t.Kind == K.sqHexNumber)
        k->AddNumber(t.Text);
    else if (t.Kind == K.sqString)
        k->Add(TastToken::CreateWithText<TastTokenString>(c, t.Text));
    else if (t.Kind == K.sqDateTimeEscape)
        k->AddString(t.Text);
    else
        k->AddKeyword(G.Written(t.Kind));
    return k;
}

// [ QualifiedName '.' ] Identifier: one to five parts.
void SQL92Parser::RColumnReference(L& l) {
    // The last identifier is the column and what stands before its dot is the table's name. For
    // a.b.c the option is taken, the qualified name reads a.b, and the dot and c follow; for c
    // alone it is not taken.
    Option(l, G.Sets.IdentifierStart, [this](L& l) {
        RQualifiedName(l);
        Expect(l, K.sqDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLObjectColumn> SQL92Parser::BColumnReference() {
    auto col = Make<TSQLObjectColumn>(GetContext());
    if (TakeOption()) {
        BQualifiedNameInto(*col);
        TakeToken(K.sqDot);
    }
    col->AddPart(BuildIdentifier());
    return col;
}

// [ ( ValueExpression | Expression ) { ',' ValueExpression } ]: the first
// argument a condition only where the dialect reads one there.
void SQL92Parser::RArgumentList(L& l) {
    const TvtKindSet& start = G.Dialect.ConditionFirstArgument ? G.Sets.ConditionStart : G.Sets.ValueStart;
    Option(l, start, [this](L& l) {
        const GrammarSets& s = G.Sets;
        // Both alternatives may open on the same token, as a value can begin a condition too. A
        // dialect without condition arguments gets the empty set for the second, so there are two
        // alternatives in either case and BArgumentList need not know the dialect.
        Alternatives(l, {{s.ValueStart, [this](L& l) { RValue(l); }},
                         {G.Dialect.ConditionFirstArgument ? s.ConditionStart : s.None, [this](L& l) {
                              // Stops the condition path before it is followed when the first
                              // argument holds no condition word. In f(a, b = 1) the item from a
                              // to the comma has none, so only the value reading goes on; in f(a =
                              // 1, b) it has one.
                              LookaheadConditionItem(l);
                              RCondition(l);
                          }}});
        RMoreValues(l);
    });
}

std::unique_ptr<TSQLExpressionsList> SQL92Parser::BArgumentList() {
    // Null stands for empty brackets. Callers have to be ready for it, as BFunctionCall is for
    // aggregates.
    if (!TakeOption()) return nullptr;
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(TakeAlternative(2) == 0 ? BValue() : BCondition());
    BMoreValuesInto(*list);
    return list;
}

// { ',' ValueExpression }
void SQL92Parser::RMoreValues(L& l) {
    Loop(l, K.sqComma, [this](L& l) {
        Expect(l, K.sqComma);
        RValue(l);
    });
}

void SQL92Parser::BMoreValuesInto(TSQLExpressionsList& list) {
    while (LoopAgain()) {
        TakeToken(K.sqComma);
        list.Add(BValue());
    }
}

template <class Test>
void SQL92Parser::KeepPaths(L& l, Test test) {
    // The test is given the index of the token that comes after the path's last one. Survivors
    // keep their order, and when no path fails the list is left as it is.
    SpareList kept(*this);
    for (int i = 0; i < l.GetCount(); ++i)
        if (test(l.GetPath(i)->GetTokenIndex() + 1)) kept->Add(l.GetPath(i));
    if (kept->GetCount() != l.GetCount()) l.MoveFrom(*kept);
}

// From the end of the text back, a level per bracket pair and per CASE ...
// END (a CASE is one value of the level around it): whether the list item
// from each token to the ',' or ')' that ends it holds a condition word on
// its own level, and whether what each bracket pair holds may be a
// condition or a value. Nothing is ruled out in a text whose brackets or
// CASE and END do not pair: no reading of it survives anyway.
void SQL92Parser::ComputeBracketTables() {
    const TvtBaseScanner& scanner = GetScanner();
    const int count = scanner.GetTokenCount();
    // The length of the table marks the work as done: the lookaheads call this before each use,
    // and only the first call for a text pays for the scan.
    if (static_cast<int>(itemMayBeCondition_.size()) == count) return;
    const size_t n = static_cast<size_t>(count);
    itemMayBeCondition_.assign(n, 0);
    // Tokens that open no bracket keep the value 1 in the two group tables, so these never rule
    // out a path by themselves.
    groupMayBeCondition_.assign(n, 1);
    groupMayBeValue_.assign(n, 1);
    struct Level {
        int Close;       // the index of its ')' or END
        bool Case;
        char Item;       // a condition word from here to the item's end
        char Anywhere;   // a condition word anywhere on the level
    };
    std::vector<Level> around;
    // The index of the closing bracket for each opening one already passed, and -1 elsewhere. It
    // serves to see whether a pair encloses exactly one other pair.
    std::vector<int> closeOf(n, -1);
    Level level{-1, false, 0, 0};
    bool paired = true;
    // Going backwards, the rest of an item is known when its first token is reached. In f ( a = 1
    // , b ), with f at 0, the comma at 5 clears Item, the equals sign at 3 sets it, and a at 2
    // gets 1. The bracket at 1 then also gets 1, its group may be a condition and may not be a
    // value, and f stays 0.
    for (int i = count - 1; i >= 0; --i) {
        const size_t at = static_cast<size_t>(i);
        const int kind = scanner.GetToken(i).Kind;
        if (kind == K.sqRParen || kind == K.sqEND) {
            // Read from the end, a closing bracket or END begins a level. The outer state is put
            // aside, so condition words inside do not count for the items around them.
            around.push_back(level);
            level = {i, kind == K.sqEND, 0, 0};
        } else if (kind == K.sqLParen || kind == K.sqCASE) {
            const Level inner = level;
            // False when an opener finds no level to close, or the other kind of one, such as a
            // bracket that meets END.
            paired = paired && !around.empty() && inner.Case == (kind == K.sqCASE);
            if (around.empty()) break;
            level = around.back();
            around.pop_back();
            const char itemFromNext = i + 1 < count ? itemMayBeCondition_[at + 1] : 0;
            // An item that begins with a bracket may be a condition for two reasons: a condition
            // word follows the bracket pair in the same item, as in (a) = 1, or the first item
            // inside holds one, as in (a = 1). For CASE only the first applies, since the WHEN
            // conditions belong to the CASE and not to the item.
            itemMayBeCondition_[at] = level.Item || (kind == K.sqLParen && itemFromNext);
            if (kind == K.sqCASE) continue;
            closeOf[at] = inner.Close;
            // A pair that holds exactly one pair is what that one holds.
            const bool single =
                scanner.GetToken(i + 1).Kind == K.sqLParen && closeOf[at + 1] == inner.Close - 1;
            // In ((a = 1)) the outer pair sees no condition word on its own level and takes the
            // answer of the inner pair. In ((a) + (b)) the first inner pair does not end right
            // before the outer end, so nothing is taken over and the outer pair can only be a
            // value.
            groupMayBeCondition_[at] = inner.Anywhere || (single && groupMayBeCondition_[at + 1]);
            // A pair that opens with SELECT may always be a value, whatever condition words its
            // WHERE puts on the level. Otherwise one condition word on the level rules a value
            // out.
            groupMayBeValue_[at] = scanner.GetToken(i + 1).Kind == K.sqSELECT ||
                                   (!inner.Anywhere && (!single || groupMayBeValue_[at + 1]));
        } else if (kind == K.sqComma) {
            // Only Item starts afresh at a comma; Anywhere goes on, because it answers for the
            // whole bracket pair.
            level.Item = 0;
        } else {
            // The mark is set before it is stored, so the condition word itself also counts as the
            // start of an item with one. That matters for items such as NOT a or EXISTS (...),
            // which begin with it.
            if (G.Sets.ConditionWord.Contains(kind)) level.Item = level.Anywhere = 1;
            itemMayBeCondition_[at] = level.Item;
        }
    }
    // The scan may have stopped halfway, so the tables are overwritten as a whole and every
    // reading stays open.
    if (!paired || !around.empty()) {
        itemMayBeCondition_.assign(n, 1);
        groupMayBeCondition_.assign(n, 1);
        groupMayBeValue_.assign(n, 1);
    }
}

void SQL92Parser::LookaheadConditionItem(L& l) {
    ComputeBracketTables();
    // A path that stands at the end of the text has no item ahead of it and is dropped.
    KeepPaths(l, [this](int next) {
        return next < static_cast<int>(itemMayBeCondition_.size()) && itemMayBeCondition_[static_cast<size_t>(next)];
    });
}

// Decides for paths in front of a bracket whether to follow it as a condition or as a value: (a +
// b) = c opens with a value, (a = b) AND c with a condition. Paths at the end of the text or
// before another token pass untested, as the bracket tables say nothing about them.
void SQL92Parser::LookaheadBrackets(L& l, bool condition) {
    ComputeBracketTables();
    const std::vector<char>& table = condition ? groupMayBeCondition_ : groupMayBeValue_;
    KeepPaths(l, [&](int next) {
        return next >= static_cast<int>(table.size()) || GetScanner().GetToken(next).Kind != K.sqLParen ||
               table[static_cast<size_t>(next)];
    });
}

void SQL92Parser::LookaheadComparedValue(L& l) {
    const TvtBaseScanner& scanner = GetScanner();
    // Drops a path that stands before = TRUE or = FALSE when the word ends the value there. These
    // words are also identifiers, so the compared side could otherwise be read as a column as
    // well. In x = TRUE AND y the path goes, in x = TRUE + 1 it stays, because the plus shows a
    // longer value.
    KeepPaths(l, [&](int next) {
        return scanner.GetToken(next).Kind != K.sqEq || !G.Booleans.Contains(scanner.GetToken(next + 1).Kind) ||
               G.Sets.ValueGoesOn.Contains(scanner.GetToken(next + 2).Kind);
    });
}

// ---- function calls, CASE, CAST, SUBSTRING, EXTRACT, data types

// ( BuiltinFunctionName | QualifiedFunctionName ) '(' ( '*' | [ ALL | DISTINCT ] ArgumentList ) ')'
void SQL92Parser::RFunctionCall(L& l) {
    RFunctionName(l);
    Expect(l, K.sqLParen);
    // The star is an alternative of its own, beside the quantifier and list, so COUNT(*) is read
    // while COUNT(DISTINCT *) is not.
    Alternatives(l, {TW_TOKEN_ALT(K.sqStar), {G.Sets.ArgumentStart, [this](L& l) {
                                                Option(l, {K.sqALL, K.sqDISTINCT},
                                                       [this](L& l) { ExpectOneOf(l, G.QuantifierWords); });
                                                RArgumentList(l);
                                            }}});
    Expect(l, K.sqRParen);
}

// A call with '*' is an aggregate whatever its name; otherwise the core's
// call node decides by the name (the provider's aggregates and the catalog's
// custom ones) and keeps a DISTINCT with every call.
Node SQL92Parser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name = BFunctionName();
    TakeToken(K.sqLParen);
    // The star form returns early, because there is no quantifier decision and no argument list to
    // replay on this path.
    if (TakeAlternative(2) == 0) {
        TakeToken(K.sqStar);
        TakeToken(K.sqRParen);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    // A written ALL is the default and dropped.
    const bool distinct = TakeOption() && TakeOneOf(G.QuantifierWords).Kind == K.sqDISTINCT;
    // Built in its own statement, since its tokens come before the closing bracket, and null for
    // empty brackets.
    std::unique_ptr<TSQLExpressionsList> args = BArgumentList();
    TakeToken(K.sqRParen);
    std::unique_ptr<TSQLExpressionItem> call = MakeCallExpression(
        c, std::move(name), distinct ? TvtCallQuantifier::Distinct : TvtCallQuantifier::None, std::move(args));
    // Empty brackets stay empty: an aggregate without arguments writes '*'.
    if (auto* agg = dynamic_cast<TSQLExpressionAggregate*>(call.get()); agg && !agg->Argument)
        agg->Argument.Set(Make<TSQLExpressionsList>(c));
    return call;
}

// A function word, or a dotted name.
void SQL92Parser::RFunctionName(L& l) {
    Alternatives(l, {{G.Sets.BuiltinFunction, [this](L& l) { ExpectInSet(l, G.Sets.BuiltinFunction); }},
                     {G.Sets.IdentifierStart, [this](L& l) { RDottedName(l); }}});
}

std::unique_ptr<TSQLQualifiedName> SQL92Parser::BFunctionName() {
    if (TakeAlternative(2) == 1) return BDottedName();
    auto name = Make<TSQLQualifiedName>(GetContext());
    // A function word is written as the dialect's table spells it, so upper becomes Upper. COUNT
    // and the other aggregate words come through BDottedName and keep the query's spelling.
    name->AddBuiltin(G.FunctionText(TakeTokenInSet(G.Sets.BuiltinFunction).Kind));
    return name;
}

// { Identifier '.' } Identifier: the name of a function or of a user's type.
void SQL92Parser::RDottedName(L& l) {
    // Any number of parts is allowed, unlike in RQualifiedName. At each identifier both going on
    // and stopping are tried, and the next token decides: a dot keeps the looping path, anything
    // else the one that took the last part.
    Loop(l, G.Sets.IdentifierStart, [this](L& l) {
        RecognizeIdentifier(l);
        Expect(l, K.sqDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> SQL92Parser::BDottedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) {
        name->AddPart(BuildIdentifier());
        TakeToken(K.sqDot);
    }
    name->AddPart(BuildIdentifier());
    return name;
}

// CAST '(' ValueExpression AS DataType ')'
void SQL92Parser::RCast(L& l) {
    Expect(l, K.sqCAST);
    Expect(l, K.sqLParen);
    RValue(l);
    Expect(l, K.sqAS);
    RDataType(l);
    Expect(l, K.sqRParen);
}

Node SQL92Parser::BCast() {
    auto k = Make<TSQLExpressionCast>(GetContext());
    TakeToken(K.sqCAST);
    TakeToken(K.sqLParen);
    k->Operand.Set(BValue());
    TakeToken(K.sqAS);
    k->TargetType.Set(BDataType());
    TakeToken(K.sqRParen);
    return k;
}

// SUBSTRING '(' v FROM v [ FOR v ] ')': the node writes its words itself.
void SQL92Parser::RSubstring(L& l) {
    Expect(l, K.sqSUBSTRING);
    Expect(l, K.sqLParen);
    RValue(l);
    Expect(l, K.sqFROM);
    RValue(l);
    Option(l, K.sqFOR, [this](L& l) {
        Expect(l, K.sqFOR);
        RValue(l);
    });
    Expect(l, K.sqRParen);
}

Node SQL92Parser::BSubstring() {
    auto f = Make<TSQLExpressionFunctionSubString>(GetContext());
    // The operands are collected in the order of the text: the string, the start and, only with
    // FOR, the length. The list thus has two or three entries.
    auto args = Make<TSQLExpressionsList>(GetContext());
    TakeToken(K.sqSUBSTRING);
    TakeToken(K.sqLParen);
    args->Add(BValue());
    TakeToken(K.sqFROM);
    args->Add(BValue());
    if (TakeOption()) {
        TakeToken(K.sqFOR);
        args->Add(BValue());
    }
    TakeToken(K.sqRParen);
    f->Arguments.Set(std::move(args));
    return f;
}

// EXTRACT '(' field FROM v ')': kept as its tokens.
void SQL92Parser::RExtract(L& l) {
    Expect(l, K.sqEXTRACT);
    Expect(l, K.sqLParen);
    ExpectOneOf(l, G.ExtractFields);
    Expect(l, K.sqFROM);
    RValue(l);
    Expect(l, K.sqRParen);
}

Node SQL92Parser::BExtract() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(K.sqEXTRACT);
    // The word is spelled here and not taken from the function table, as this form is a list of
    // tokens and no call node. EXTRACT(YEAR FROM d) leaves Extract, an opening bracket, Year,
    // From, the value d and a closing bracket.
    nodes.AddBuiltin("Extract");
    TakeToken(K.sqLParen);
    nodes.AddSymbol("(");
    nodes.AddKeyword(G.Written(TakeOneOf(G.ExtractFields).Kind));
    TakeToken(K.sqFROM);
    nodes.AddKeyword("From", true, 2);
    nodes.AddNode(BValue(), true, 2);
    TakeToken(K.sqRParen);
    nodes.AddSymbol(")");
    return e;
}

// UserDefinedType (a dotted name) | StandardType
void SQL92Parser::RDataType(L& l) {
    // The type words and the identifiers share no kind in the SQL-92 grammar, so the first token
    // settles this choice, and a type word cannot begin the name of a user's type.
    Alternatives(l, {{G.Sets.IdentifierStart, [this](L& l) { RDottedName(l); }},
                     {G.Sets.TypeWord, [this](L& l) { RStandardType(l); }}});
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
    // Five groups by what may follow the type word: nothing, one length, a length with an optional
    // second number, a length and a time zone, or an interval qualifier. Groups 0 and 1 choose
    // once more inside, and BStandardTypeInto has to replay the outer number first and the inner
    // one after it.
    Alternatives(
        l, {{{K.sqINT, K.sqINTEGER, K.sqSMALLINT, K.sqREAL, K.sqDOUBLE, K.sqDATE},
             [this](L& l) {
                 Alternatives(l, {{{K.sqINT, K.sqINTEGER, K.sqSMALLINT, K.sqREAL, K.sqDATE},
                                   [this](L& l) { ExpectOneOf(l, G.PlainTypes); }},
                                  {K.sqDOUBLE, [this](L& l) {
                                       Expect(l, K.sqDOUBLE);
                                       Expect(l, K.sqPRECISION);
                                   }}});
             }},
            {{K.sqFLOAT, K.sqNATIONAL, K.sqNCHAR, K.sqBIT, K.sqVARCHAR, K.sqCHARACTER, K.sqCHAR},
             [this](L& l) {
                 // NATIONAL can only stand before CHAR or CHARACTER, so it shares their
                 // alternative as an option. VARCHAR, NCHAR and FLOAT do not take it.
                 Alternatives(l, {{{K.sqNATIONAL, K.sqCHARACTER, K.sqCHAR},
                                   [this](L& l) {
                                       Option(l, K.sqNATIONAL, [this](L& l) { Expect(l, K.sqNATIONAL); });
                                       ExpectOneOf(l, G.CharWords);
                                       Option(l, K.sqVARYING, [this](L& l) { Expect(l, K.sqVARYING); });
                                   }},
                                  TW_TOKEN_ALT(K.sqVARCHAR),
                                  {K.sqNCHAR,
                                   [this](L& l) {
                                       Expect(l, K.sqNCHAR);
                                       Option(l, K.sqVARYING, [this](L& l) { Expect(l, K.sqVARYING); });
                                   }},
                                  {K.sqBIT,
                                   [this](L& l) {
                                       Expect(l, K.sqBIT);
                                       Option(l, K.sqVARYING, [this](L& l) { Expect(l, K.sqVARYING); });
                                   }},
                                  TW_TOKEN_ALT(K.sqFLOAT)});
                 // One call serves the whole group, after any VARYING, so CHAR VARYING (10) is
                 // read and CHAR (10) VARYING is not. The flag says whether a second number is
                 // allowed, as it is for DECIMAL (10, 2).
                 RLength(l, false);
             }},
            {{K.sqDECIMAL, K.sqDEC, K.sqNUMERIC},
             [this](L& l) {
                 ExpectOneOf(l, G.DecimalTypes);
                 RLength(l, true);
             }},
            {{K.sqTIME, K.sqTIMESTAMP},
             [this](L& l) {
                 ExpectOneOf(l, G.TimeTypes);
                 RLength(l, false);
                 Option(l, K.sqWITH, [this](L& l) {
                     Expect(l, K.sqWITH);
                     Expect(l, K.sqTIME);
                     Expect(l, K.sqZONE);
                 });
             }},
            {K.sqINTERVAL, [this](L& l) { RInterval(l); }}});
}

void SQL92Parser::BStandardTypeInto(TastNodeWithList& tokens) {
    // The words after the first stand apart (a space node before each).
    auto optionalVarying = [&] {
        // This question has to be asked even where VARYING was not written, because the recognizer
        // left a decision there. A skipped call would make the next question read the wrong one.
        if (!TakeOption()) return;
        TakeToken(K.sqVARYING);
        tokens.AddKeyword("Varying", true, 2);
    };
    switch (TakeAlternative(5)) {
        case 0:
            if (TakeAlternative(2) == 0) {
                tokens.AddKeyword(G.Written(TakeOneOf(G.PlainTypes).Kind));
            } else {
                TakeToken(K.sqDOUBLE);
                TakeToken(K.sqPRECISION);
                tokens.AddKeyword("Double");
                tokens.AddKeyword("Precision", true, 2);
            }
            break;
        case 1: {
            switch (TakeAlternative(5)) {
                case 0:
                    if (TakeOption()) {
                        TakeToken(K.sqNATIONAL);
                        tokens.AddKeyword("National");
                        // The word after National is added without a space of its own, since it
                        // usually comes first; here the space has to be put in by hand.
                        tokens.AddSpace(2);
                    }
                    tokens.AddKeyword(G.Written(TakeOneOf(G.CharWords).Kind));
                    optionalVarying();
                    break;
                case 1: TakeToken(K.sqVARCHAR); tokens.AddKeyword("VarChar"); break;
                case 2:
                    TakeToken(K.sqNCHAR);
                    tokens.AddKeyword("NChar");
                    optionalVarying();
                    break;
                case 3:
                    TakeToken(K.sqBIT);
                    tokens.AddKeyword("Bit");
                    optionalVarying();
                    break;
                default: TakeToken(K.sqFLOAT); tokens.AddKeyword("Float"); break;
            }
            // Stands after the inner switch because the recognizer reads the length once for the
            // whole group. Moved into the cases, it would have to be repeated in each.
            BLengthInto(tokens, false);
            break;
        }
        case 2:
            tokens.AddKeyword(G.Written(TakeOneOf(G.DecimalTypes).Kind));
            BLengthInto(tokens, true);
            break;
        case 3:
            tokens.AddKeyword(G.Written(TakeOneOf(G.TimeTypes).Kind));
            BLengthInto(tokens, false);
            if (TakeOption()) {
                TakeToken(K.sqWITH);
                TakeToken(K.sqTIME);
                TakeToken(K.sqZONE);
                tokens.AddKeyword("With", true, 2);
                tokens.AddKeyword("Time", true, 2);
                tokens.AddKeyword("Zone", true, 2);
            }
            break;
        default: BIntervalInto(tokens); break;
    }
}

// INTERVAL ( start [ ( n ) ] TO end | field [ ( n ) ] | SECOND [ ( n [ , n ] ) ] ):
// the end field is less significant than the start field, and a year-month
// interval does not run into days; only SECOND as the end takes a precision.
void SQL92Parser::RInterval(L& l) {
    Expect(l, K.sqINTERVAL);
    // A field such as DAY opens both alternatives, the range and the single field. TO after the
    // field and its length keeps the first, anything else the second.
    Alternatives(
        l, {{G.NonSecondFirst,
             [this](L& l) {
                 SpareList originals(*this);
                 SpareList results(*this);
                 // The paths are set aside because each start field has to begin from the same
                 // ones; what one field leaves in l must not reach the next.
                 originals->MoveFrom(l);
                 // One alternative per start field, as Alternatives would make them.
                 int n = 0;
                 for (const IntervalRange& range : G.IntervalRanges) {
                     l.CopyFrom(*originals);
                     // False when no path stands before this start field, and the range is then
                     // skipped without a decision.
                     if (Lookahead(l, range.Start)) {
                         // The number is the position in IntervalRanges. It is counted up for
                         // skipped ranges too, so DAY is marked 1 although YEAR before it did not
                         // match.
                         MarkDecision(l, n);
                         Expect(l, range.Start);
                         RLength(l, false);
                         Expect(l, K.sqTO);
                         const TvtKindSet& second = G.Sets.None;
                         // Either side may be closed by an empty set: after MINUTE only SECOND can
                         // follow, after YEAR only MONTH. Two alternatives remain in each case, so
                         // the builder asks the same question for every range.
                         Alternatives(l, {{range.Ends, [this, &range](L& l) { ExpectInSet(l, range.Ends); }},
                                          {range.ToSecond ? TvtFirst(K.sqSECOND) : TvtFirst(second), [this](L& l) {
                                               Expect(l, K.sqSECOND);
                                               RLength(l, false);
                                           }}});
                         results->AddFrom(l);
                     }
                     ++n;
                 }
                 // When no range fitted, results is empty and so is l, which ends this reading.
                 l.MoveFrom(*results);
             }},
            {G.FieldFirst, [this](L& l) {
                 Alternatives(l, {{G.NonSecondFirst,
                                   [this](L& l) {
                                       ExpectOneOf(l, G.NonSecondFields);
                                       RLength(l, false);
                                   }},
                                  {K.sqSECOND, [this](L& l) {
                                       Expect(l, K.sqSECOND);
                                       // SECOND on its own may carry two numbers, as in SECOND (5,
                                       // 2), while SECOND as the end of a range takes one.
                                       RLength(l, true);
                                   }}});
             }}});
}

void SQL92Parser::BIntervalInto(TastNodeWithList& tokens) {
    TakeToken(K.sqINTERVAL);
    tokens.AddKeyword("Interval");
    tokens.AddSpace(2);
    if (TakeAlternative(2) == 0) {
        // The 4 is the number of entries in IntervalRanges and has to change with them. For
        // INTERVAL DAY TO SECOND (3) the outer choice is 0, this one 1 for DAY, the length after
        // DAY is absent, and the last choice is 1 for SECOND, with the length 3.
        const IntervalRange& range = G.IntervalRanges[TakeAlternative(4)];
        TakeToken(range.Start);
        tokens.AddKeyword(G.Written(range.Start));
        BLengthInto(tokens, false);
        TakeToken(K.sqTO);
        tokens.AddSpace(2);
        tokens.AddKeyword("To", true, 2);
        tokens.AddSpace(2);
        if (TakeAlternative(2) == 0) {
            // The end field is taken from the set of the chosen range, the one its recognition
            // used, so DAY accepts HOUR or MINUTE here and YEAR only MONTH.
            tokens.AddKeyword(G.Written(TakeTokenInSet(range.Ends).Kind));
        } else {
            TakeToken(K.sqSECOND);
            tokens.AddKeyword("Second");
            BLengthInto(tokens, false);
        }
        return;
    }
    // Replays the single field: 0 is a field other than SECOND with at most one number, 1 is
    // SECOND with up to two.
    if (TakeAlternative(2) == 0) {
        tokens.AddKeyword(G.Written(TakeOneOf(G.NonSecondFields).Kind));
        BLengthInto(tokens, false);
    } else {
        TakeToken(K.sqSECOND);
        tokens.AddKeyword("Second");
        BLengthInto(tokens, true);
    }
}
