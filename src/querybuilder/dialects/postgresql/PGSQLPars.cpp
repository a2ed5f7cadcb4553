/*
 * Reads PostgreSQL SELECT statements, or single pieces such as an expression or a FROM source, and
 * turns them into the query builder's tree. The work has two passes: methods beginning with R
 * check the tokens against the grammar and record the choices made, then methods beginning with B
 * replay those choices and create the nodes. A B method must therefore ask for alternatives,
 * options, loop rounds and tokens in the order its R partner recorded them. Lookaheads that reach
 * far ahead share tables computed once per recognised text. The token sets of the grammar are one
 * constant object that the parsers share.
 */
#include "querybuilder/dialects/postgresql/PGSQLPars.h"

#include <cstdint>
#include <limits>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/postgresql/PGSQLScan.h"
#include "querybuilder/dialects/postgresql/vtPGSQLNodes.h"

using namespace pgsql;

namespace pgsql {

// Builds the sets in order of dependency: a set copied from another takes its contents at that
// moment, so a kind added to ExpressionStart further down would not reach Operand or
// UnsignedOperand. Standard is filled last, because it takes over three of the finished sets.
GrammarSets::GrammarSets() {
    NonReserved = {pgAVG, pgMIN, pgMAX, pgSUM, pgCOUNT};
    // AddRange goes by the numbers of the token kinds, so the order of the kinds between pgADA and
    // pgUNNAMED matters: a reserved word placed between them would become usable as a name.
    NonReserved.AddRange(pgADA, pgUNNAMED);
    IdentifierStart = {pgIdentifier, pgQuotedIdentifier};
    // With the non-reserved words in the set, words like sum and count are accepted as names.
    // sum(x) is then read by RFunctionCall in the same way as a call of some other function.
    IdentifierStart.Add(NonReserved);
    NameStart = IdentifierStart;
    NameStart.Add(pgDot);
    ExpressionStart = {pgIdentifier,    pgQuotedIdentifier, pgInteger,   pgReal,   pgHexString, pgBitString,
                       pgEscapeString,  pgUnicodeString,    pgString,    pgOperator, pgEq,      pgGt,
                       pgLt,            pgLParen,           pgRParen,    pgStar,   pgPlus,      pgMinus,
                       pgSlash,         pgPercent,          pgCaret,     pgColon,  pgDoubleColon, pgDot,
                       pgDollar,        pgQuestion,         pgNOTNULL,   pgISNULL, pgIS,        pgLIKE,
                       pgBETWEEN,       pgIN,               pgOR,        pgAND,    pgNOT,       pgILIKE,
                       pgSIMILAR,       pgTRUE,             pgFALSE,     pgNULL,   pgEXISTS,    pgCHAR_LENGTH,
                       pgCHARACTER_LENGTH, pgOCTET_LENGTH,  pgBIT_LENGTH, pgEXTRACT, pgINTERVAL, pgOPERATOR,
                       pgCASE,          pgCAST};
    ExpressionStart.Add(NonReserved);
    PatternOperand = ExpressionStart;
    for (int k : {pgRParen, pgAND, pgBETWEEN, pgIN, pgOR}) PatternOperand.Remove(k);
    ValueList = ExpressionStart;
    ValueList.Add(pgComma);
    // ExpressionStart also holds words that stand between operands, such as AND, IN and IS.
    // Operand takes them out, and RIs checks it before it reads an operand, so x AND AND y is
    // refused at the second AND.
    Operand = ExpressionStart;
    for (int k : {pgRParen, pgAND, pgBETWEEN, pgILIKE, pgIN, pgIS, pgISNULL, pgLIKE, pgNOT, pgNOTNULL, pgOR, pgSIMILAR})
        Operand.Remove(k);
    // Without the signs, this set keeps the two alternatives of RSign apart: a plus or minus
    // enters the sign branch, the other kinds go on to RArraySelection.
    UnsignedOperand = Operand;
    UnsignedOperand.Remove(pgPlus).Remove(pgMinus);
    Quantifier = {pgALL, pgSOME, pgANY};
    // A query can itself begin with brackets, as in (SELECT 1) UNION SELECT 2, so '(' alone does
    // not tell a query from an expression. The rules that use this set look past the run of '('
    // for SELECT.
    QueryStart = {pgSELECT, pgLParen};
    SourceStart = NameStart;
    SourceStart.Add(pgLParen);
    Strings = {pgString, pgEscapeString, pgUnicodeString};
    Constant = Strings;
    for (int k : {pgInteger, pgReal, pgBitString, pgHexString, pgNULL, pgTRUE, pgFALSE}) Constant.Add(k);
    ConstantStart = Constant;
    ConstantStart.Add(pgINTERVAL);
    // Symbols with a token kind of their own that may also stand before an operand. The signs are
    // not among them, since RSign reads + and - itself.
    PrefixSymbols = {pgEq, pgGt, pgLt, pgStar, pgSlash, pgPercent, pgCaret, pgDoubleColon, pgDot};
    OperatorName = {pgOperator, pgOPERATOR};
    PrefixStart = PrefixSymbols;
    PrefixStart.Add(OperatorName);
    // What may come directly after an operand that was left out in criterion mode, so that a text
    // like IS NULL is a whole condition. EOF and NOT need a further check, which RIs makes.
    EmptyOperandFollow = {pgEOF,  pgIS,   pgISNULL, pgNOTNULL, pgOperator, pgOPERATOR, pgIN, pgBETWEEN,
                          pgLIKE, pgILIKE, pgSIMILAR, pgNOT,   pgLt,       pgGt,       pgEq};
    Special = {pgEXTRACT, pgCHAR_LENGTH, pgCHARACTER_LENGTH, pgOCTET_LENGTH, pgBIT_LENGTH};
    SingleTypes = {pgBIGINT, pgINT8,   pgBIGSERIAL, pgSERIAL8, pgINT,      pgINT4,     pgINTEGER, pgBOOL,
                   pgBOOLEAN, pgBOX,   pgBYTEA,     pgCIDR,    pgCIRCLE,   pgDATE,     pgFLOAT8,  pgINET,
                   pgLINE,   pgLSEG,   pgMACADDR,   pgMONEY,   pgPATH,     pgPOINT,    pgPOLYGON, pgREAL,
                   pgFLOAT4, pgSMALLINT, pgINT2,    pgSERIAL,  pgSERIAL4,  pgTEXT,     pgTIME,    pgTIMETZ,
                   pgTIMESTAMP, pgTIMESTAMPTZ};
    PlainTypes = SingleTypes;
    PlainTypes.Add(pgDOUBLE);
    SizedTypes = {pgBIT,   pgVARBIT,  pgCHAR,   pgCHARACTER, pgINTERVAL, pgFLOAT,
                  pgNCHAR, pgNVARCHAR, pgVARCHAR, pgBINARY,   pgVARBINARY};
    // Of the sized types, just these four accept VARYING after the type word: CHAR VARYING is
    // read, VARCHAR VARYING is not.
    VaryingTypes = {pgBIT, pgCHAR, pgCHARACTER, pgBINARY};
    TypeStart = PlainTypes;
    TypeStart.Add(SizedTypes).Add(pgDECIMAL).Add(pgNUMERIC);
    NonSecondFields = {pgYEAR, pgMONTH, pgDAY, pgHOUR, pgMINUTE};
    Fields = NonSecondFields;
    Fields.Add(pgSECOND);

    TvtStandardKinds& s = Standard;
    s.LParen = pgLParen, s.RParen = pgRParen, s.Comma = pgComma, s.Eq = pgEq, s.Question = pgQuestion,
    s.Colon = pgColon, s.Integer = pgInteger;
    s.All = pgALL, s.And = pgAND, s.Any = pgANY, s.As = pgAS, s.Between = pgBETWEEN, s.By = pgBY, s.Case = pgCASE,
    s.Cross = pgCROSS, s.Else = pgELSE, s.End = pgEND, s.Escape = pgESCAPE, s.Exists = pgEXISTS, s.False = pgFALSE,
    s.Full = pgFULL, s.Group = pgGROUP, s.In = pgIN, s.Inner = pgINNER, s.Is = pgIS, s.Join = pgJOIN, s.Left = pgLEFT,
    s.Like = pgLIKE, s.Not = pgNOT, s.Null = pgNULL, s.On = pgON, s.Or = pgOR, s.Order = pgORDER, s.Outer = pgOUTER,
    s.Right = pgRIGHT, s.Select = pgSELECT, s.Some = pgSOME, s.Then = pgTHEN, s.True = pgTRUE, s.When = pgWHEN;
    // Dec and National get -1 where the other words get a token kind, so the base parser is given
    // no token to recognise them by.
    s.Char = pgCHAR, s.Character = pgCHARACTER, s.Dec = -1, s.Decimal = pgDECIMAL, s.Double = pgDOUBLE,
    s.Float = pgFLOAT, s.National = -1, s.NChar = pgNCHAR, s.Numeric = pgNUMERIC, s.Precision = pgPRECISION,
    s.Time = pgTIME, s.Timestamp = pgTIMESTAMP, s.Varchar = pgVARCHAR, s.Varying = pgVARYING, s.Bit = pgBIT,
    s.With = pgWITH, s.Zone = pgZONE;
    s.SetOperators = {pgUNION, pgEXCEPT, pgINTERSECT};
    s.Comparisons = {pgEq, pgLt, pgGt};
    s.IdentifierStart = IdentifierStart;
    s.ValueStart = ExpressionStart;
    s.TableSourceStart = SourceStart;
    // Runs after the assignments above, so that it sees them finished; a new kind or set belongs
    // before this call.
    s.Complete();
}

// The object is built on the first call and lives until the program ends, so the reference to
// Standard that the PGSQLParser constructor passes to its base stays valid. It is const once
// built, which lets parsers share it.
const GrammarSets& Sets() {
    static const GrammarSets sets;
    return sets;
}

}  // namespace pgsql

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// These lists are for ExpectOneOf and TakeOneOf, which record and replay which member matched. A
// recogniser and its builder must name the same list, because a changed order or length would give
// the recorded position another meaning.
const TvtKinds kDirections{pgASC, pgDESC};
const TvtKinds kNullsOrders{pgFIRST, pgLAST};
const TvtKinds kTemporary{pgTEMPORARY, pgTEMP};
const TvtKinds kSelectModes{pgALL, pgDISTINCT};
// In the order of the quantifier values All, Some, Any.
const TvtKinds kQuantifiers{pgALL, pgSOME, pgANY};
const TvtKinds kTruths{pgTRUE, pgFALSE, pgNULL, pgUNKNOWN};
const TvtKinds kRelational{pgGt, pgLt};
const TvtKinds kAdditive{pgPlus, pgMinus};
const TvtKinds kMultiplicative{pgStar, pgSlash, pgPercent};
const TvtKinds kExtractFields{pgYEAR, pgMONTH, pgDAY, pgHOUR, pgMINUTE, pgSECOND, pgTIMEZONE_HOUR, pgTIMEZONE_MINUTE};
const TvtKinds kNonSecondFields{pgYEAR, pgMONTH, pgDAY, pgHOUR, pgMINUTE};
const TvtKinds kLengthFunctions{pgCHAR_LENGTH, pgCHARACTER_LENGTH, pgOCTET_LENGTH, pgBIT_LENGTH};
const TvtKinds kDecimalTypes{pgDECIMAL, pgNUMERIC};
const TvtKinds kTimeTypes{pgTIME, pgTIMESTAMP};
const TvtKinds kZoneWords{pgWITH, pgWITHOUT};
// The same kinds as lookahead sets.
const TvtKindSet kDirectionFirst{pgASC, pgDESC};
const TvtKindSet kRelationalFirst{pgGt, pgLt};
const TvtKindSet kAdditiveFirst{pgPlus, pgMinus};
const TvtKindSet kMultiplicativeFirst{pgStar, pgSlash, pgPercent};
const TvtKindSet kTemporaryFirst{pgTEMPORARY, pgTEMP};
const TvtKindSet kSelectModeFirst{pgALL, pgDISTINCT};
const TvtKindSet kInFirst{pgIN, pgNOT};
const TvtKindSet kBetweenFirst{pgBETWEEN, pgNOT};
const TvtKindSet kLikeFirst{pgLIKE, pgILIKE, pgSIMILAR, pgNOT};
const TvtKindSet kLikeOperators{pgLIKE, pgILIKE, pgSIMILAR};
const TvtKindSet kDecimalFirst{pgDECIMAL, pgNUMERIC};
const TvtKindSet kTimeFirst{pgTIME, pgTIMESTAMP};
const TvtKindSet kZoneFirst{pgWITH, pgWITHOUT};
const TvtKindSet kTimeOptionFirst{pgLParen, pgWITH, pgWITHOUT};
// A NOT before one of these belongs to the predicate and not to the condition after it.
// RNotCondition refuses such a NOT, and RIs accepts it after a missing operand, so both must use
// this one set to leave a single reading.
const TvtKindSet kNotFollowedPredicates{pgLIKE, pgBETWEEN, pgIN};
const TvtKindSet kSelect{pgSELECT};

// How the builders write the keywords of types, fields and constants.
struct WrittenWord {
    int Kind;
    const char* Text;
};
// Types, fields and constants go into the tree in these spellings, whatever case the text used:
// varchar(10) is kept as VarChar with its length. A kind that a builder passes to Written needs a
// row here.
const WrittenWord kWrittenWords[] = {
    {pgBIGINT, "BigInt"},       {pgINT8, "Int8"},         {pgBIGSERIAL, "BigSerial"},   {pgSERIAL8, "Serial8"},
    {pgINT, "Int"},             {pgINT4, "Int4"},         {pgINTEGER, "Integer"},       {pgBOOL, "Bool"},
    {pgBOOLEAN, "Boolean"},     {pgBOX, "Box"},           {pgBYTEA, "ByteA"},           {pgCIDR, "cidr"},
    {pgCIRCLE, "Circle"},       {pgDATE, "Date"},         {pgFLOAT8, "Float8"},         {pgINET, "INet"},
    {pgLINE, "Line"},           {pgLSEG, "LSeg"},         {pgMACADDR, "MACAddr"},       {pgMONEY, "Money"},
    {pgPATH, "Path"},           {pgPOINT, "Point"},       {pgPOLYGON, "Polygon"},       {pgREAL, "Real"},
    {pgFLOAT4, "Float4"},       {pgSMALLINT, "SmallInt"}, {pgINT2, "Int2"},             {pgSERIAL, "Serial"},
    {pgSERIAL4, "Serial4"},     {pgTEXT, "Text"},         {pgTIME, "Time"},             {pgTIMETZ, "TimeTZ"},
    {pgTIMESTAMP, "TimeStamp"}, {pgTIMESTAMPTZ, "TimeStampTZ"}, {pgBIT, "Bit"},         {pgVARBIT, "VarBit"},
    {pgCHAR, "Char"},           {pgCHARACTER, "Character"}, {pgINTERVAL, "Interval"},   {pgFLOAT, "Float"},
    {pgNCHAR, "NChar"},         {pgNVARCHAR, "NVarChar"}, {pgVARCHAR, "VarChar"},       {pgBINARY, "Binary"},
    {pgVARBINARY, "VarBinary"}, {pgDECIMAL, "Decimal"},   {pgNUMERIC, "Numeric"},       {pgWITH, "With"},
    {pgWITHOUT, "Without"},     {pgYEAR, "Year"},         {pgMONTH, "Month"},           {pgDAY, "Day"},
    {pgHOUR, "Hour"},           {pgMINUTE, "Minute"},     {pgSECOND, "Second"},         {pgTIMEZONE_HOUR, "TimeZone_Hour"},
    {pgTIMEZONE_MINUTE, "TimeZone_Minute"}, {pgCHAR_LENGTH, "Char_Length"}, {pgCHARACTER_LENGTH, "Character_Length"},
    {pgOCTET_LENGTH, "Octet_Length"}, {pgBIT_LENGTH, "Bit_Length"}, {pgNULL, "Null"}, {pgTRUE, "True"},
    {pgFALSE, "False"}};

// The token has already passed a set or list in the recogniser, so a kind not found here means
// that the grammar and the table disagree. That throws instead of putting an empty word into the
// tree.
std::string Written(int kind) {
    for (const WrittenWord& w : kWrittenWords)
        if (w.Kind == kind) return w.Text;
    throw EvtReplayError("No written form for token kind " + std::to_string(kind));
}

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

// Puts inner into a new node of type T and returns the new outer node. It serves the forms that
// add just one node around an operand: NOT, brackets, ISNULL and NOTNULL.
template <class T>
Node Wrap(TvtBaseSQLContext* c, Node inner) {
    return TSQLExpressionExpressionItem::CreateWith<T>(c, std::move(inner));
}

// The extender a PostgreSQL provider attached to a node made while it is bound.
template <class T>
T& ExtenderOf(const TastNode& node) {
    // dynamic_cast gives null both when the node has no extender and when it has one of another
    // type, so the one test below catches the two cases.
    auto* e = dynamic_cast<T*>(node.GetExtender());
    if (!e) throw EvtReplayError(std::string("A node without its PostgreSQL extender: ") + node.ClassName());
    return *e;
}

// A count, a checked integer token's text.
uint64_t CountOf(const std::string& text) { return std::stoull(text); }

// Restores FullExpressions when a recogniser that forces it on returns.
struct FullExpressionsScope {
    bool& flag;
    bool saved;
    explicit FullExpressionsScope(bool& f) : flag(f), saved(f) { flag = true; }
    // Puts back the earlier value, not simply false: in f(g(a), b) the list of g ends while the
    // list of f is still being read, and b must be read with the flag still on.
    ~FullExpressionsScope() { flag = saved; }
};

}  // namespace

// One entry of an Alternatives list for a branch that is a single token. The kind serves both as
// the test of the first token and as the token expected. The lambda needs this and the alias L in
// scope.
#define TW_TOKEN_ALT(kind) {kind, [this](L& l) { Expect(l, kind); }}

// ---- token tables

const PGSQLParser::TokenTables& PGSQLParser::Tables() {
    // Built on first use and kept until an entry point resets tables_. Lookaheads ask for the
    // tables at many positions, and a fresh scan of the run or the bracket at each of them would
    // repeat the same work.
    if (tables_) return *tables_;
    tables_ = std::make_unique<TokenTables>();
    TokenTables& t = *tables_;
    const int n = GetScanner().GetTokenCount();
    t.DotsAhead.assign(static_cast<size_t>(n), 0);
    t.RunEnd.assign(static_cast<size_t>(n), 0);
    t.Comma.assign(static_cast<size_t>(n), 0);
    // A dotted run: names and dots, a name followed only by a dot.
    const TvtKindSet& names = Sets().IdentifierStart;
    // Goes from the last token to the first, so that the values of token i + 1 are known when i
    // needs them. For a.b.c, with c at 4: c gets 0 dots, the dot at 3 and b get 1, the dot at 1
    // and a get 2, and the five tokens share the run end 5.
    for (int i = n - 1; i >= 0; --i) {
        const size_t at = static_cast<size_t>(i);
        const int kind = KindAt(i), next = i + 1 < n ? KindAt(i + 1) : pgEOF;
        // Holds for a token that is neither a name nor a dot: it is its own run end and has no
        // dots ahead.
        t.RunEnd[at] = i;
        if (kind == pgDot) {
            // Two dots in a row continue the run, because a name may have an empty part: in db..t
            // the first dot counts 2. A dot followed by some other kind ends the run just behind
            // itself.
            const bool goesOn = next == pgDot || names.Contains(next);
            t.DotsAhead[at] = 1 + (goesOn ? t.DotsAhead[at + 1] : 0);
            t.RunEnd[at] = goesOn ? t.RunEnd[at + 1] : i + 1;
        } else if (names.Contains(kind)) {
            // A name takes over the count of the dot after it. If '(' or '.*' comes next instead,
            // RunEnd points at that token, which is how RPrimary finds a call and RSelectItem
            // finds t.*.
            t.DotsAhead[at] = next == pgDot ? t.DotsAhead[at + 1] : 0;
            t.RunEnd[at] = next == pgDot ? t.RunEnd[at + 1] : i + 1;
        }
    }
    // Marks each '(' that has a comma at its own level. The stack holds the brackets still open,
    // so a comma counts for the innermost one: in (f(a, b)) the bracket of f gets 1 and the outer
    // one stays 0.
    std::vector<int> open;
    for (int i = 0; i < n; ++i) {
        const int kind = KindAt(i);
        if (kind == pgLParen) {
            open.push_back(i);
        } else if (kind == pgRParen) {
            // A ')' without an open bracket is passed over. The tables are built before the text
            // is known to fit the grammar, so the brackets need not balance.
            if (!open.empty()) open.pop_back();
        } else if (kind == pgComma && !open.empty()) {
            t.Comma[static_cast<size_t>(open.back())] = 1;
        }
    }
    return t;
}

// The size is checked during recognition because the builders convert the digits later with
// stoull, which throws on a number too large, and one of them narrows the result to int32_t.
// Refusing the token here makes such a text fail to match the grammar instead.
void PGSQLParser::ExpectCount(L& l, unsigned long long max) {
    LookaheadWhere(l, [this, max](int i) {
        const TvtToken& t = GetScanner().GetToken(i);
        if (t.Kind != pgInteger) return true;  // Expect drops it
        unsigned long long value = 0;
        for (char ch : t.Text) {
            // Tests whether value * 10 + digit exceeds max without computing it, as that sum could
            // itself overflow. With max 2147483647 and value 214748364, a last digit of 7 gives
            // the bound 214748364 and passes; a last digit of 8 gives 214748363 and is refused.
            if (value > (max - static_cast<unsigned long long>(ch - '0')) / 10) return false;
            value = value * 10 + static_cast<unsigned long long>(ch - '0');
        }
        return true;
    });
    Expect(l, pgInteger);
}

// ---- entries

PGSQLParser::PGSQLParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TvtStandardParser(scanner, context, pgsql::Sets().Standard) {
    // The two lists go together by position: '(' closes with ')' and '[' with ']'.
    SetBrackets({pgLParen, pgLBracket}, {pgRParen, pgRBracket});
}

TvtKindSet PGSQLParser::PredicateWordKinds() const {
    TvtKindSet kinds = TvtStandardParser::PredicateWordKinds();
    return kinds.Add(kLikeOperators).Add(pgISNULL).Add(pgNOTNULL).Add(pgOPERATOR);
}

// This and the other entry points that lead to the tables drop them first, since they are indexed
// by the tokens of the text recognised before. The Build counterparts need no tables, because they
// just follow the recorded choices.
void PGSQLParser::RecognizeSelectStatement(L& l) {
    tables_.reset();
    RSelectStatement(l);
}
std::unique_ptr<TastNode> PGSQLParser::BuildSelectStatement() { return BSelectStatement(); }
// Allows up to three dots, so four parts, and a part before the last may be empty: db..t is
// accepted with an empty middle part.
void PGSQLParser::RecognizeQualifiedName(L& l) {
    tables_.reset();
    RDottedName(l, 3, 1);
}
std::unique_ptr<TSQLQualifiedName> PGSQLParser::BuildQualifiedName() { return BDatabaseObjectName(); }
void PGSQLParser::RecognizeExpression(L& l) {
    tables_.reset();
    RValue(l);
}
std::unique_ptr<TastNode> PGSQLParser::BuildExpression() { return BValue(); }
void PGSQLParser::RecognizeSelectItem(L& l) {
    tables_.reset();
    RSelectItem(l);
}
std::unique_ptr<TastNode> PGSQLParser::BuildSelectItem() { return BSelectItem(); }
void PGSQLParser::RecognizeCondition(L& l) {
    tables_.reset();
    RValue(l);
}
std::unique_ptr<TastNode> PGSQLParser::BuildCondition() { return BValue(); }
void PGSQLParser::RecognizeFromSource(L& l) {
    tables_.reset();
    RTableSource(l);
}
std::unique_ptr<TastNode> PGSQLParser::BuildFromSource() { return BTableSource(); }
void PGSQLParser::RJoinCondition(L& l) { RValue(l); }
Node PGSQLParser::BJoinCondition() { return BValue(); }

// identifier | quoted identifier | a non-reserved keyword
void PGSQLParser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

// For "My Col" the node holds My Col and the mark that it was quoted. An unquoted name keeps the
// text of its token, with no change of case.
std::unique_ptr<TastTokenIdentifier> PGSQLParser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(Sets().IdentifierStart);
    if (t.Kind == pgQuotedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// ---- statements

// QueryExpression [ ORDER BY ] [ LIMIT n ] [ OFFSET n ] [ ';' ]
void PGSQLParser::RSelectStatement(L& l) {
    // The semicolon is read here and not in RSubSelectStatement, which also serves queries inside
    // brackets, where no semicolon may stand.
    RSubSelectStatement(l);
    Option(l, pgSemicolon, [this](L& l) { Expect(l, pgSemicolon); });
}

// Replays what RSubSelectStatement recorded, the query expression and the tail, and then the one
// decision about the semicolon. The semicolon itself leaves no trace in the tree.
std::unique_ptr<TastNode> PGSQLParser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BQueryExpression(*st);
    BStatementTail(*st);
    if (TakeOption()) TakeToken(pgSemicolon);
    return st;
}

void PGSQLParser::RSubSelectStatement(L& l) {
    RQueryExpression(l);
    RStatementTail(l);
}

std::unique_ptr<TSQLSubSelectStatement> PGSQLParser::BSubSelectStatement() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    BStatementTail(*st);
    return st;
}

// LIMIT and OFFSET are counts of rows up to the server's bigint.
void PGSQLParser::RStatementTail(L& l) {
    // The three options record three decisions even when none of the clauses is there.
    // BStatementTail asks for them in this same order: ORDER BY, LIMIT, OFFSET.
    Option(l, pgORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, pgLIMIT, [this](L& l) {
        Expect(l, pgLIMIT);
        ExpectCount(l, std::numeric_limits<long long>::max());
    });
    Option(l, pgOFFSET, [this](L& l) {
        Expect(l, pgOFFSET);
        ExpectCount(l, std::numeric_limits<long long>::max());
    });
}

// ORDER BY has a place in the statement node itself, while LIMIT and OFFSET are kept in its
// PostgreSQL extender. ExtenderOf throws if the statement was made without one.
void PGSQLParser::BStatementTail(TSQLSubSelectStatement& st) {
    TvtBaseSQLContext* c = GetContext();
    if (TakeOption()) st.OrderBy.Set(BOrderByClause());
    if (TakeOption()) {
        TakeToken(pgLIMIT);
        auto limit = Make<TSQLLimit>(c);
        // ExpectCount has already held the number to at most 9223372036854775807, so the
        // conversion fits into 64 bits.
        limit->Count = CountOf(TakeToken(pgInteger).Text);
        ExtenderOf<TPgSQLSubSelectStatementExtender>(st).Limit.Set(std::move(limit));
    }
    if (TakeOption()) {
        TakeToken(pgOFFSET);
        auto offset = Make<TSQLOffset>(c);
        offset->Offset = CountOf(TakeToken(pgInteger).Text);
        ExtenderOf<TPgSQLSubSelectStatementExtender>(st).Offset.Set(std::move(offset));
    }
}

void PGSQLParser::ROrderByClause(L& l) {
    Expect(l, pgORDER);
    Expect(l, pgBY);
    ROrderByItem(l);
    Loop(l, pgComma, [this](L& l) {
        Expect(l, pgComma);
        ROrderByItem(l);
    });
}

// Expression [ ASC | DESC ] [ NULLS ( FIRST | LAST ) ]
void PGSQLParser::ROrderByItem(L& l) {
    RValue(l);
    Option(l, kDirectionFirst, [this](L& l) { ExpectOneOf(l, kDirections); });
    Option(l, pgNULLS, [this](L& l) {
        Expect(l, pgNULLS);
        ExpectOneOf(l, kNullsOrders);
    });
}

std::unique_ptr<TSQLOrderByClause> PGSQLParser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(pgORDER);
    // ROrderByClause reads the first item before its Loop, so the first pass must not ask
    // LoopAgain; the test of first comes before that call and skips it. ORDER BY a, b makes two
    // passes and asks LoopAgain twice, getting true and then false.
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(first ? pgBY : pgComma);
        Node expr = BValue();
        // The && matters for the replay: TakeOneOf may be called only if the option was taken. A
        // written ASC and a missing direction both give false, so the tree does not tell them
        // apart.
        const bool descending = TakeOption() && TakeOneOf(kDirections).Kind == pgDESC;
        unsigned char nulls = TSQLOrderByItem::onNone;
        if (TakeOption()) {
            TakeToken(pgNULLS);
            nulls = TakeOneOf(kNullsOrders).Kind == pgFIRST ? TSQLOrderByItem::onFirst : TSQLOrderByItem::onLast;
        }
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending, nulls));
    }
    return order;
}

// SELECT [ ALL | DISTINCT ] [ SelectItem { ',' SelectItem } ] [ INTO ... ]
// [ FROM ... ] [ WHERE ... ] [ GROUP BY ... ] [ HAVING ... ]
void PGSQLParser::RQuerySpecification(L& l) {
    Expect(l, pgSELECT);
    Option(l, kSelectModeFirst, [this](L& l) { ExpectOneOf(l, kSelectModes); });
    // The whole select list may be missing, as in SELECT FROM t, which PostgreSQL allows.
    Option(l, TvtFirst::Any(), [this](L& l) {
        RSelectItem(l);
        Loop(l, pgComma, [this](L& l) {
            Expect(l, pgComma);
            RSelectItem(l);
        });
    });
    // With DenyInto on, the option gets an empty set of first tokens, so INTO is not entered. The
    // option is still there in both cases, which keeps its decision in place for
    // BQuerySpecification.
    Option(l, DenyInto ? TvtFirst(Sets().None) : TvtFirst(pgINTO), [this](L& l) { RSelectIntoClause(l); });
    Option(l, pgFROM, [this](L& l) {
        Expect(l, pgFROM);
        // FROM may stand without a source. The builder then leaves an empty FROM clause in the
        // node, which differs from a query that has no FROM at all.
        Option(l, Sets().SourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, pgWHERE, [this](L& l) {
        Expect(l, pgWHERE);
        RValue(l);
    });
    Option(l, pgGROUP, [this](L& l) {
        Expect(l, pgGROUP);
        Expect(l, pgBY);
        RValue(l);
        Loop(l, pgComma, [this](L& l) {
            Expect(l, pgComma);
            RValue(l);
        });
    });
    Option(l, pgHAVING, [this](L& l) {
        Expect(l, pgHAVING);
        RValue(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> PGSQLParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    TakeToken(pgSELECT);
    if (TakeOption()) {
        if (TakeOneOf(kSelectModes).Kind == pgALL)
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
        else
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
    }
    // Made before the option is asked, so the node has a select list even when the query names no
    // items.
    TSQLSelectItems& items = q->EnsureSelectList();
    if (TakeOption()) {
        // The call names TastNodeWithList, so the Add of that base class runs even if
        // TSQLSelectItems declares one of its own.
        items.TastNodeWithList::Add(BSelectItem());
        while (LoopAgain()) {
            TakeToken(pgComma);
            items.TastNodeWithList::Add(BSelectItem());
        }
    }
    // INTO goes into the PostgreSQL extender of the node, while the other clauses have fields in
    // the node itself.
    if (TakeOption()) ExtenderOf<TPgSQLSubQuerySelectExpressionExtender>(*q).Into.Set(BSelectIntoClause());
    if (TakeOption()) {
        TakeToken(pgFROM);
        TSQLFromClause& from = q->EnsureFrom();
        if (TakeOption()) BTableReference(from);
    }
    if (TakeOption()) {
        TakeToken(pgWHERE);
        q->Where.Set(BValue());
    }
    if (TakeOption()) {
        auto group = Make<TSQLGroupByList>(c);
        TakeToken(pgGROUP);
        TakeToken(pgBY);
        group->Add(BValue());
        while (LoopAgain()) {
            TakeToken(pgComma);
            group->Add(BValue());
        }
        q->GroupBy.Set(std::move(group));
    }
    if (TakeOption()) {
        TakeToken(pgHAVING);
        q->Having.Set(BValue());
    }
    return q;
}

// INTO [ TEMPORARY | TEMP ] [ TABLE ] QualifiedName
void PGSQLParser::RSelectIntoClause(L& l) {
    Expect(l, pgINTO);
    Option(l, kTemporaryFirst, [this](L& l) { ExpectOneOf(l, kTemporary); });
    Option(l, pgTABLE, [this](L& l) { Expect(l, pgTABLE); });
    RQualifiedName(l);
}

// Keeps the meaning and not the wording: TEMPORARY and TEMP set the same flag and the optional
// TABLE is dropped, so INTO TEMP TABLE t and INTO TEMPORARY t build the same node.
std::unique_ptr<TPgSQLSelectIntoClause> PGSQLParser::BSelectIntoClause() {
    auto into = Make<TPgSQLSelectIntoClause>(GetContext());
    TakeToken(pgINTO);
    if (TakeOption()) {
        TakeOneOf(kTemporary);
        into->Temporary = true;
    }
    if (TakeOption()) TakeToken(pgTABLE);
    into->TableName.Set(BQualifiedName());
    return into;
}

// '*' | DatabaseObjectName '.*' | Expression [ AS Identifier ]: an alias
// needs AS.
void PGSQLParser::RSelectItem(L& l) {
    Alternatives(l, {TW_TOKEN_ALT(pgStar),
                     {Sets().NameStart,
                      [this](L& l) {
                          // The run end tells in one step whether the name closes with '.*'. For
                          // s.t.* the tokens are s, '.', t and '.*', and the run from s ends at
                          // the last of them. As '.*' is one token, RDottedName stops before it.
                          LookaheadWhere(l, [this](int i) { return KindAt(Tables().RunEnd[static_cast<size_t>(i)]) == pgDotStar; });
                          RDottedName(l, 3, 1);
                          Expect(l, pgDotStar);
                      }},
                     {TvtFirst::Any(), [this](L& l) {
                          RValue(l);
                          Option(l, pgAS, [this](L& l) {
                              Expect(l, pgAS);
                              RecognizeIdentifier(l);
                          });
                      }}});
}

std::unique_ptr<TastNode> PGSQLParser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    // The numbers are the positions of the branches in RSelectItem, so a branch added or moved
    // there needs the same change here.
    switch (TakeAlternative(3)) {
        case 0: TakeToken(pgStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BDatabaseObjectName());
            TakeToken(pgDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            if (TakeOption()) {
                TakeToken(pgAS);
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                // RSelectItem accepts an alias only after AS, so an alias that gets this far was
                // written with it.
                alias->AsWritten = 1;
                alias->Name.Set(BuildIdentifier());
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// { Identifier '.' } Identifier
void PGSQLParser::RQualifiedName(L& l) {
    Loop(l, Sets().IdentifierStart, [this](L& l) {
        // Goes round only if a dot follows the identifier, which leaves the last identifier for
        // the call after the loop. Unlike RDottedName, this rule allows no empty part and sets no
        // limit to the number of parts.
        Lookahead2(l, pgDot);
        RecognizeIdentifier(l);
        Expect(l, pgDot);
    });
    RecognizeIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> PGSQLParser::BQualifiedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) {
        name->AddPart(BuildIdentifier());
        TakeToken(pgDot);
    }
    name->AddPart(BuildIdentifier());
    return name;
}

// ( Identifier | nothing ) '.' DottedName | Identifier, at most `maxDots`
// dots; a part may be empty only with at least `minDotsForEmptyPart` dots
// from it on (an object's name: any part before the last; a column's: none
// of the last two). The run of names and dots ahead decides each step.
void PGSQLParser::RDottedName(L& l, int maxDots, int minDotsForEmptyPart) {
    auto dots = [this](int i) { return Tables().DotsAhead[static_cast<size_t>(i)]; };
    // While dots may still be spent, the two branches exclude each other: one needs a dot ahead,
    // the other none. For db..t with 3 and 1, db sees 2 dots and takes the first branch, the empty
    // part sees 1 and takes it too, and t sees 0 and takes the last. Each step down passes on one
    // dot fewer.
    Alternatives(l, {{maxDots > 0 ? Sets().NameStart : Sets().None,
                      [this, dots, maxDots, minDotsForEmptyPart](L& l) {
                          LookaheadWhere(l, [dots](int i) { return dots(i) >= 1; });
                          Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                                           {pgDot, [this, dots, minDotsForEmptyPart](L& l) {
                                                LookaheadWhere(l, [dots, minDotsForEmptyPart](int i) {
                                                    // This branch consumes nothing; the dot is read by
                                                    // the Expect after the alternatives. With a minimum
                                                    // of 2, as columns use, t..c is refused: at the
                                                    // second dot just one dot is left, so the empty part
                                                    // would be next to the last.
                                                    return dots(i) >= minDotsForEmptyPart;
                                                });
                                            }}});
                          Expect(l, pgDot);
                          RDottedName(l, maxDots - 1, minDotsForEmptyPart);
                      }},
                     {Sets().IdentifierStart, [this, dots, maxDots](L& l) {
                          // When no more dots may be spent, the name ends here even if the text
                          // goes on with a dot. The remainder is left to the rule that comes next.
                          LookaheadWhere(l, [dots, maxDots](int i) { return maxDots == 0 || dots(i) == 0; });
                          RecognizeIdentifier(l);
                      }}});
}

void PGSQLParser::BDottedNameInto(TSQLQualifiedName& name) {
    // Turns the recursion of RDottedName into a loop: choice 0 is one more part and its dot,
    // choice 1 is the last part. An empty part is stored as an identifier with empty text, so
    // db..t has three parts and each keeps its place.
    while (TakeAlternative(2) == 0) {
        if (TakeAlternative(2) == 0)
            name.AddPart(BuildIdentifier());
        else
            name.AddPart(TastTokenIdentifier::CreateWith(GetContext(), false, std::string()));
        TakeToken(pgDot);
    }
    name.AddPart(BuildIdentifier());
}

std::unique_ptr<TSQLDatabaseObject> PGSQLParser::BDatabaseObjectName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    BDottedNameInto(*name);
    return name;
}

// [ Expression { ',' Expression } ]: arguments, never lacking operands.
void PGSQLParser::RExpressionList(L& l) {
    // The flag is on for the whole list, so that RIs does not accept a missing operand inside an
    // argument: f(IS NULL) is refused, although IS NULL alone is a condition in criterion mode.
    FullExpressionsScope full(FullExpressions);
    Option(l, TvtFirst::Any(), [this](L& l) {
        RValue(l);
        Loop(l, pgComma, [this](L& l) {
            Expect(l, pgComma);
            RValue(l);
        });
    });
}

std::unique_ptr<TSQLExpressionsList> PGSQLParser::BExpressionList() {
    // Empty brackets come back as null, not as a list without members, and callers must expect
    // that. BFunctionCall puts an empty list in its place when the call turns out to be an
    // aggregate.
    if (!TakeOption()) return nullptr;
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BValue());
    while (LoopAgain()) {
        TakeToken(pgComma);
        list->Add(BValue());
    }
    return list;
}

// ---- FROM

// '(' ( SourceChain ')' | SubSelectStatement ')' ObjectAlias )
// | DatabaseObjectName '(' ExpressionList ')' [ ObjectAlias ]
// | DatabaseObjectName [ ObjectAlias ]: a derived table needs its alias.
void PGSQLParser::RTableSource(L& l) {
    Alternatives(l, {{pgLParen,
                      [this](L& l) {
                          Expect(l, pgLParen);
                          // Both branches can begin with '(' and have SELECT behind it: ((SELECT
                          // 1) a) is a group around a derived table, ((SELECT 1) UNION SELECT 2) a
                          // is a query. What follows the inner bracket decides, so the first
                          // tokens cannot rule out either branch.
                          Alternatives(l, {{Sets().SourceStart,
                                            [this](L& l) {
                                                RTableReference(l);
                                                Expect(l, pgRParen);
                                            }},
                                           {Sets().QueryStart, [this](L& l) {
                                                LookaheadPastRun(l, pgLParen, kSelect);
                                                RSubSelectStatement(l);
                                                Expect(l, pgRParen);
                                                RObjectAlias(l);
                                            }}});
                      }},
                     {Sets().NameStart, [this](L& l) {
                          RDottedName(l, 3, 1);
                          Option(l, pgLParen, [this](L& l) {
                              Expect(l, pgLParen);
                              RExpressionList(l);
                              Expect(l, pgRParen);
                          });
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> PGSQLParser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 0) {
        TakeToken(pgLParen);
        if (TakeAlternative(2) == 0) {
            auto group = Make<TSQLFromGroup>(c);
            BTableReference(*group);
            TakeToken(pgRParen);
            return group;
        }
        auto q = Make<TSQLFromQuery>(c);
        q->Statement.Set(BSubSelectStatement());
        TakeToken(pgRParen);
        BObjectAlias(*q);
        return q;
    }
    // The name is built before it is known which node will own it, because its tokens come first.
    // The option for '(' then decides between a function and a plain object, and the name is moved
    // into the one that is made.
    std::unique_ptr<TSQLDatabaseObject> name = BDatabaseObjectName();
    std::unique_ptr<TSQLFromSource> source;
    if (TakeOption()) {
        auto f = Make<TSQLFromFunction>(c);
        f->SetName(std::move(name));
        TakeToken(pgLParen);
        f->Arguments.Set(BExpressionList());
        TakeToken(pgRParen);
        source = std::move(f);
    } else {
        auto o = Make<TSQLFromObject>(c);
        o->SetName(std::move(name));
        source = std::move(o);
    }
    BOptionalAlias(*source);
    return source;
}

// ---- conditions

// AndCondition { OR AndCondition }
void PGSQLParser::RValue(L& l) {
    // The expression rules form a ladder, loosest first: OR, AND, NOT, '=', then '<' and '>', the
    // range and pattern predicates, operators by name, ISNULL and NOTNULL, IS, + and -, * / and %,
    // ^, signs, casts and subscripts. Each level calls the next for its operands, so the order of
    // the calls is the precedence, and a rule moved to another level changes how texts group.
    Memo(l, MemoValue, [this](L& l) {
        RAndCondition(l);
        Loop(l, pgOR, [this](L& l) {
            Expect(l, pgOR);
            RAndCondition(l);
        });
    });
}

std::unique_ptr<TastNode> PGSQLParser::BValue() {
    // The operands are gathered flat and handed over together: a OR b OR c gives one vector of
    // three, not two nested pairs. Without an OR the vector has just the one operand.
    std::vector<Node> operands;
    operands.push_back(BAndCondition());
    while (LoopAgain()) {
        TakeToken(pgOR);
        operands.push_back(BAndCondition());
    }
    return MakeLogicalChain<TSQLExpressionOr>(GetContext(), std::move(operands));
}

void PGSQLParser::RAndCondition(L& l) {
    RNotCondition(l);
    Loop(l, pgAND, [this](L& l) {
        Expect(l, pgAND);
        RNotCondition(l);
    });
}

std::unique_ptr<TastNode> PGSQLParser::BAndCondition() {
    // Gathers its operands in the same way as BValue, one level down. In a AND b OR c this method
    // returns a AND b, which is then the first of the two operands of OR.
    std::vector<Node> operands;
    operands.push_back(BNotCondition());
    while (LoopAgain()) {
        TakeToken(pgAND);
        operands.push_back(BNotCondition());
    }
    return MakeLogicalChain<TSQLExpressionAnd>(GetContext(), std::move(operands));
}

// NOT NotCondition | EqualityComparison; NOT LIKE, NOT BETWEEN and NOT IN
// belong to the predicates. Each NOT is a level of nesting.
void PGSQLParser::RNotCondition(L& l) {
    Alternatives(l, {{pgNOT,
                      [this](L& l) {
                          // In criterion mode NOT IN (1, 2) is a predicate whose left operand is
                          // missing. Taking the NOT here would make it the negation of IN (1, 2)
                          // and give the text a second reading.
                          Lookahead2NotInSet(l, kNotFollowedPredicates);
                          Nest(l, [this](L& l) {
                              Expect(l, pgNOT);
                              RNotCondition(l);
                          });
                      }},
                     {TvtFirst::Any(), [this](L& l) { REquality(l, true); }}});
}

std::unique_ptr<TastNode> PGSQLParser::BNotCondition() {
    // Choice 1 is a comparison without NOT. Otherwise the method calls itself for what follows, so
    // NOT NOT a becomes a Not node around a Not node around a.
    if (TakeAlternative(2) == 1) return BEquality();
    TakeToken(pgNOT);
    return Wrap<TSQLExpressionNot>(GetContext(), BNotCondition());
}

// RelationalComparison [ '=' ( EqualityComparison | QuantifiedComparison ) ]:
// '=' chains nest to the right, each '=' in another's right operand a level
// deeper. `edge`: where a condition begins (else in such an operand).
void PGSQLParser::REquality(L& l, bool edge) {
    RRelational(l, edge);
    Option(l, pgEq, [this, edge](L& l) {
        const TvtRule comparison = [this](L& l) {
            Expect(l, pgEq);
            RRightOperand(l, [this](L& l) { REquality(l, false); });
        };
        // The first '=' of a condition does not count as nesting, one inside a right operand does:
        // in a = b = c the second '=' is one level deep. The false passed down also means that a
        // right operand cannot be missing.
        if (edge)
            comparison(l);
        else
            Nest(l, comparison);
    });
}

std::unique_ptr<TastNode> PGSQLParser::BEquality() {
    Node left = BRelational();
    // Without '=' this level adds no node and hands left up unchanged. When the recogniser took
    // the branch for a missing operand, left is null and is passed on as it stands.
    if (!TakeOption()) return left;
    auto op = TSQLOperator::CreateWithText(GetContext(), TakeToken(pgEq).Text);
    return BRightOperand(std::move(left), std::move(op), [this] { return BEquality(); });
}

// RangeAndPatternPredicate [ ( '>' | '<' ) ( RangeAndPatternPredicate |
// QuantifiedComparison ) ]: one '<' or '>' at most.
void PGSQLParser::RRelational(L& l, bool edge) {
    RRangeAndPattern(l, edge);
    // An Option and not a Loop, so a < b < c does not form a chain at this level. Only the kinds
    // pgGt and pgLt belong here; a token of kind pgOperator is read further down by RGeneric.
    Option(l, kRelationalFirst, [this](L& l) {
        ExpectOneOf(l, kRelational);
        RRightOperand(l, [this](L& l) { RRangeAndPattern(l, false); });
    });
}

std::unique_ptr<TastNode> PGSQLParser::BRelational() {
    Node left = BRangeAndPattern();
    if (!TakeOption()) return left;
    auto op = TSQLOperator::CreateWithText(GetContext(), TakeOneOf(kRelational).Text);
    return BRightOperand(std::move(left), std::move(op), [this] { return BRangeAndPattern(); });
}

// The right operand of a binary operator, or a quantified comparison
// (ANY, ALL or SOME) in its place.
void PGSQLParser::RRightOperand(L& l, TvtRule operand) {
    Alternatives(l, {{Sets().Quantifier, [this](L& l) { RQuantified(l); }}, {TvtFirst::Any(), operand}});
}

template <class Operand>
Node PGSQLParser::BRightOperand(Node left, std::unique_ptr<TSQLOperator> op, Operand operand) {
    // The choice must be replayed before the right side is built, which is why operand is a
    // callback and not a finished node. In the quantified case it is not called, and BQuantified
    // takes the tokens instead.
    if (TakeAlternative(2) == 0) return BQuantified(std::move(left), std::move(op));
    Node right = operand();
    return TSQLExpressionOperatorBinary::CreateWith(GetContext(), std::move(left), std::move(op), std::move(right));
}

// ( ALL | SOME | ANY ) '(' ( Expression | SubSelectStatement ) ')'
void PGSQLParser::RQuantified(L& l) {
    ExpectOneOf(l, kQuantifiers);
    Expect(l, pgLParen);
    // In ANY (SELECT 1) the next token is SELECT, which does not begin an expression, so the
    // second branch takes it. With one more bracket, ANY ((SELECT 1)), the first tokens fit both
    // branches.
    Alternatives(l, {{Sets().ExpressionStart, [this](L& l) { RValue(l); }},
                     {Sets().QueryStart, [this](L& l) {
                          LookaheadPastRun(l, pgLParen, kSelect);
                          RSubSelectStatement(l);
                      }}});
    Expect(l, pgRParen);
}

Node PGSQLParser::BQuantified(Node left, std::unique_ptr<TSQLOperator> op) {
    TvtBaseSQLContext* c = GetContext();
    // ExpectOneOf recorded the position in kQuantifiers as an alternative, and here it is wanted
    // as a number. It picks the token to take and is stored below as the quantifier value: ANY
    // stands at position 2 and stores 2.
    const int quantifier = TakeAlternative(kQuantifiers.Count());
    TakeToken(kQuantifiers[quantifier]);
    TakeToken(pgLParen);
    std::unique_ptr<TSQLExpressionCompWithSet> comp;
    if (TakeAlternative(2) == 0) {
        auto set = TSQLExpressionOperator::CreateWith<TSQLExpressionCompWithSetExpression>(c, std::move(left),
                                                                                           std::move(op));
        set->SetExpression.Set(BValue());
        comp = std::move(set);
    } else {
        auto sub = TSQLExpressionOperator::CreateWith<TSQLExpressionCompWithSubQuery>(c, std::move(left),
                                                                                      std::move(op));
        sub->SubQuery.Set(BSubSelectStatement());
        comp = std::move(sub);
    }
    TakeToken(pgRParen);
    comp->Quantifier = static_cast<unsigned char>(quantifier);
    return comp;
}

// OverlapsPredicate | GenericOperatorExpression followed by a LIKE, ILIKE or
// SIMILAR TO pattern, or by IN and then BETWEEN tests. Brackets open OVERLAPS
// only when a comma stands in them at their own level (an expression in
// brackets has none) and no SELECT follows them at once.
void PGSQLParser::RRangeAndPattern(L& l, bool edge) {
    Alternatives(l, {{pgLParen, [this](L& l) { ROverlaps(l); }},
                     {TvtFirst::Any(), [this, edge](L& l) {
                          RGeneric(l, edge);
                          RPredicateTail(l);
                      }}});
}

std::unique_ptr<TastNode> PGSQLParser::BRangeAndPattern() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 1) {
        Node operand = BGeneric();
        return BPredicateTail(std::move(operand));
    }
    auto overlaps = Make<TSQLExpressionOverlaps>(c);
    // Pointers to the four fields let one loop fill them: bracket 0 sets places 0 and 1, bracket 1
    // sets places 2 and 3. (a, b) OVERLAPS (c, d) gives First1 a, First2 b, Second1 c and Second2
    // d.
    TastChild<TastNode>* operands[] = {&overlaps->First1, &overlaps->First2, &overlaps->Second1, &overlaps->Second2};
    for (int bracket = 0; bracket < 2; ++bracket) {
        if (bracket) TakeToken(pgOVERLAPS);
        TakeToken(pgLParen);
        operands[bracket * 2]->Set(BGeneric());
        TakeToken(pgComma);
        operands[bracket * 2 + 1]->Set(BGeneric());
        TakeToken(pgRParen);
    }
    return overlaps;
}

// '(' GenericOperatorExpression ',' GenericOperatorExpression ')' OVERLAPS '(' ... ')'
void PGSQLParser::ROverlaps(L& l) {
    // SELECT has to be excluded because the columns of (SELECT a, b FROM t) also put a comma at
    // the level of the bracket. The bracket branch of RPrimary asks for the opposite, no comma, so
    // the two do not compete for the same text.
    LookaheadWhere(l, [this](int i) { return Tables().Comma[static_cast<size_t>(i)] && KindAt(i + 1) != pgSELECT; });
    for (int bracket = 0; bracket < 2; ++bracket) {
        if (bracket) Expect(l, pgOVERLAPS);
        Expect(l, pgLParen);
        RGeneric(l, false);
        Expect(l, pgComma);
        RGeneric(l, false);
        Expect(l, pgRParen);
    }
}

// [ NOT ] ( LIKE | ILIKE | SIMILAR TO ) GenericOperatorExpression [ ESCAPE ... ]
// | { [ NOT ] IN '(' ( SubSelectStatement | InValueList ) ')' }
//   { [ NOT ] BETWEEN GenericOperatorExpression AND GenericOperatorExpression }
void PGSQLParser::RPredicateTail(L& l) {
    // Looks one token further when it meets NOT, since that word could also begin NOT IN or NOT
    // BETWEEN. One branch below requires this test and the other its negation, so just one of them
    // can go on at a given token.
    auto startsLike = [this](int i) {
        const int kind = KindAt(i);
        return kLikeOperators.Contains(kind) || (kind == pgNOT && kLikeOperators.Contains(KindAt(i + 1)));
    };
    Alternatives(
        l, {{kLikeFirst,
             [this, startsLike](L& l) {
                 LookaheadWhere(l, startsLike);
                 Option(l, pgNOT, [this](L& l) { Expect(l, pgNOT); });
                 Alternatives(l, {TW_TOKEN_ALT(pgLIKE), TW_TOKEN_ALT(pgILIKE), {pgSIMILAR, [this](L& l) {
                                                                                     Expect(l, pgSIMILAR);
                                                                                     Expect(l, pgTO);
                                                                                 }}});
                 // The pattern and the ESCAPE value are read by RGeneric, which stands below AND
                 // in the ladder. In a LIKE b AND c the pattern is b, and the AND goes back up to
                 // RAndCondition.
                 RGeneric(l, false);
                 Option(l, pgESCAPE, [this](L& l) {
                     Expect(l, pgESCAPE);
                     RGeneric(l, false);
                 });
             }},
            {TvtFirst::Any(), [this, startsLike](L& l) {
                 LookaheadWhere(l, [startsLike](int i) { return !startsLike(i); });
                 Loop(l, kInFirst, [this](L& l) {
                     // The loop is entered on NOT as well, so it must check that IN comes next; a
                     // NOT BETWEEN has to stay for the loop below.
                     LookaheadWhere(l, [this](int i) { return KindAt(i) == pgIN || KindAt(i + 1) == pgIN; });
                     Option(l, pgNOT, [this](L& l) { Expect(l, pgNOT); });
                     Expect(l, pgIN);
                     Expect(l, pgLParen);
                     // IN ((SELECT 1), 2) passes the lookahead of the first branch too, since
                     // SELECT follows the run of '('. There the comma after the inner query
                     // settles it, and only the value list can read on.
                     Alternatives(l, {{Sets().QueryStart,
                                       [this](L& l) {
                                           LookaheadPastRun(l, pgLParen, kSelect);
                                           RSubSelectStatement(l);
                                       }},
                                      {Sets().ValueList, [this](L& l) {
                                           RValue(l);
                                           Loop(l, pgComma, [this](L& l) {
                                               Expect(l, pgComma);
                                               RValue(l);
                                           });
                                       }}});
                     Expect(l, pgRParen);
                 });
                 Loop(l, kBetweenFirst, [this](L& l) {
                     LookaheadWhere(l, [this](int i) { return KindAt(i) == pgBETWEEN || KindAt(i + 1) == pgBETWEEN; });
                     Option(l, pgNOT, [this](L& l) { Expect(l, pgNOT); });
                     Expect(l, pgBETWEEN);
                     // RGeneric does not read AND, which keeps the word for BETWEEN: in a BETWEEN
                     // 1 AND 2 AND b the first AND parts the bounds and the second belongs to
                     // RAndCondition. With RValue here, the low bound could take in the first AND.
                     RGeneric(l, false);
                     Expect(l, pgAND);
                     RGeneric(l, false);
                 });
             }}});
}

std::unique_ptr<TastNode> PGSQLParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 0) {
        auto like = Make<TSQLExpressionLikeTemplate>(c);
        like->Operand.Set(std::move(operand));
        if (TakeOption()) {
            TakeToken(pgNOT);
            like->Negated = true;
        }
        // LIKE, ILIKE and SIMILAR TO share one node type, and Keyword keeps which of them was
        // written. The case numbers follow the order of the alternatives in RPredicateTail.
        switch (TakeAlternative(3)) {
            case 0: TakeToken(pgLIKE); like->Keyword = "Like"; break;
            case 1: TakeToken(pgILIKE); like->Keyword = "ILike"; break;
            default:
                TakeToken(pgSIMILAR);
                TakeToken(pgTO);
                like->Keyword = "Similar To";
                break;
        }
        like->Pattern.Set(BGeneric());
        if (TakeOption()) {
            TakeToken(pgESCAPE);
            like->Escape.Set(BGeneric());
        }
        return like;
    }
    // Each test wraps the result so far. x IN (1) NOT BETWEEN 2 AND 3 becomes a negated Between
    // whose operand is the whole IN test. With neither predicate there, the operand is returned as
    // it came, which may be null.
    Node result = std::move(operand);
    while (LoopAgain()) {
        // Held in a variable because NOT comes before the bracket, and only the choice behind the
        // bracket tells whether an InSubQuery or an InSet node has to take it.
        const bool negated = TakeOption();
        if (negated) TakeToken(pgNOT);
        TakeToken(pgIN);
        TakeToken(pgLParen);
        if (TakeAlternative(2) == 0) {
            auto in = Make<TSQLExpressionInSubQuery>(c);
            in->Operand.Set(std::move(result));
            in->Negated = negated;
            in->SubQuery.Set(BSubSelectStatement());
            result = std::move(in);
        } else {
            auto in = Make<TSQLExpressionInSet>(c);
            in->Operand.Set(std::move(result));
            in->Negated = negated;
            TSQLExpressionsList& values = in->EnsureValues();
            values.Add(BValue());
            while (LoopAgain()) {
                TakeToken(pgComma);
                values.Add(BValue());
            }
            result = std::move(in);
        }
        TakeToken(pgRParen);
    }
    while (LoopAgain()) {
        auto between = Make<TSQLExpressionBetween>(c);
        between->Operand.Set(std::move(result));
        if (TakeOption()) {
            TakeToken(pgNOT);
            between->Negated = true;
        }
        TakeToken(pgBETWEEN);
        between->Low.Set(BGeneric());
        TakeToken(pgAND);
        between->High.Set(BGeneric());
        result = std::move(between);
    }
    return result;
}

// ---- operators

// NotNullPredicate { OperatorName ( NotNullPredicate | QuantifiedComparison ) }
// { OperatorName }: binary operators, then postfix ones, left-nested.
void PGSQLParser::RGeneric(L& l, bool edge) {
    RNotNull(l, edge, true);
    // An operator with an operand behind it belongs to this loop, one without to the loop below:
    // in a || b ! the || takes b, and the ! is left as a postfix operator. RGeneric does not come
    // back to binary operators after a postfix one.
    Loop(l, Sets().OperatorName, [this](L& l) {
        ROperatorName(l);
        // The first false says that this operand cannot be missing. The second turns off the check
        // against comparison operators, which is meant for the left operand of the whole
        // expression.
        RRightOperand(l, [this](L& l) { RNotNull(l, false, false); });
    });
    NestingLoop(l, Sets().OperatorName, [this](L& l) { ROperatorName(l); });
}

std::unique_ptr<TastNode> PGSQLParser::BGeneric() {
    Node result = BNotNull();
    // Each pass makes the result so far the left operand, so a || b || c becomes (a || b) || c. An
    // operand after ANY, ALL or SOME takes the same road through BRightOperand.
    while (LoopAgain()) {
        std::unique_ptr<TSQLOperator> op = BOperatorName();
        result = BRightOperand(std::move(result), std::move(op), [this] { return BNotNull(); });
    }
    while (LoopAgain()) {
        std::unique_ptr<TSQLOperator> op = BOperatorName();
        result = TSQLExpressionOperator::CreateWith<TSQLExpressionOperatorPostfix>(GetContext(), std::move(result),
                                                                                  std::move(op));
    }
    return result;
}

// operator | OPERATOR '(' [ Identifier '.' ] operator ')'
void PGSQLParser::ROperatorName(L& l) {
    Alternatives(l, {TW_TOKEN_ALT(pgOperator), {pgOPERATOR, [this](L& l) {
                                                     Expect(l, pgOPERATOR);
                                                     Expect(l, pgLParen);
                                                     // The schema is a single identifier with its dot, so
                                                     // OPERATOR(s.||) is read and OPERATOR(a.s.||) is
                                                     // not.
                                                     Option(l, Sets().IdentifierStart, [this](L& l) {
                                                         RecognizeIdentifier(l);
                                                         Expect(l, pgDot);
                                                     });
                                                     Expect(l, pgOperator);
                                                     Expect(l, pgRParen);
                                                 }}});
}

std::unique_ptr<TSQLOperator> PGSQLParser::BOperatorName() {
    TvtBaseSQLContext* c = GetContext();
    // A bare operator needs just its text. The bracketed form gets a PostgreSQL node that can also
    // hold the schema, and callers receive it as a TSQLOperator in the same way.
    if (TakeAlternative(2) == 0) return TSQLOperator::CreateWithText(c, TakeToken(pgOperator).Text);
    auto op = Make<TPGSQLOperator>(c);
    TakeToken(pgOPERATOR);
    TakeToken(pgLParen);
    if (TakeOption()) {
        op->Schema.Set(BuildIdentifier());
        TakeToken(pgDot);
    }
    op->Text = TakeToken(pgOperator).Text;
    TakeToken(pgRParen);
    return op;
}

// IsNullPredicate { NOTNULL }, IsPredicate { ISNULL }.
void PGSQLParser::RNotNull(L& l, bool edge, bool leftOperand) {
    RIs(l, edge, leftOperand);
    // Runs before the NOTNULL loop, and BNotNull replays the two loops in this order. Each word
    // found counts as a level of nesting, as it puts one more node around the operand.
    NestingLoop(l, pgISNULL, [this](L& l) { Expect(l, pgISNULL); });
    NestingLoop(l, pgNOTNULL, [this](L& l) { Expect(l, pgNOTNULL); });
}

std::unique_ptr<TastNode> PGSQLParser::BNotNull() {
    TvtBaseSQLContext* c = GetContext();
    Node result = BIs();
    while (LoopAgain()) {
        TakeToken(pgISNULL);
        result = Wrap<TSQLExpressionIsNullOp>(c, std::move(result));
    }
    while (LoopAgain()) {
        TakeToken(pgNOTNULL);
        result = Wrap<TSQLExpressionNotNull>(c, std::move(result));
    }
    return result;
}

// ( nothing | AdditiveExpression ) { IS [ NOT ] ( TRUE | FALSE | NULL | UNKNOWN ) }.
// Nothing only in criterion mode, where a condition begins and the operator
// it lacks the operand of follows (or the whole text is empty). A
// GenericOperatorExpression's left operand never begins with a comparison
// operator: that operator is the expression's own.
void PGSQLParser::RIs(L& l, bool edge, bool leftOperand) {
    auto operand = [this, leftOperand](L& l) {
        // The else branch below calls this lambda without any test of the first token, so the test
        // has to be made here.
        LookaheadInSet(l, Sets().Operand);
        if (leftOperand) LookaheadTextNotIn(l, comparisonOperators_);
        RAdditive(l);
    };
    // A missing operand is possible only where a condition begins. FullExpressions rules it out
    // there as well, which is how the arguments of a call are held to complete expressions.
    if (edge && !FullExpressions) {
        Alternatives(l, {{Sets().EmptyOperandFollow,
                          [this](L& l) {
                              LookaheadWhere(l, [this](int i) {
                                  const int kind = KindAt(i);
                                  // EOF counts only as the very first token, so an empty text is a
                                  // condition, but a AND with nothing behind it is not. NOT counts
                                  // only before LIKE, BETWEEN or IN; before another token it is
                                  // the NOT that RNotCondition reads.
                                  if (kind == pgEOF) return i == 0;
                                  return kind != pgNOT || kNotFollowedPredicates.Contains(KindAt(i + 1));
                              });
                          }},
                         {Sets().Operand, operand}});
    } else {
        // The operand's branch as Alternatives would record it, one level
        // shallower.
        MarkDecision(l, 1);
        operand(l);
    }
    NestingLoop(l, pgIS, [this](L& l) {
        Expect(l, pgIS);
        Option(l, pgNOT, [this](L& l) { Expect(l, pgNOT); });
        ExpectOneOf(l, kTruths);
    });
}

std::unique_ptr<TastNode> PGSQLParser::BIs() {
    TvtBaseSQLContext* c = GetContext();
    // Choice 0 is the missing operand and gives null. There is a choice to take even when RIs had
    // no alternatives to try, because MarkDecision recorded a 1 for it; without that mark the
    // replay would use up the next decision and go out of step.
    Node result = TakeAlternative(2) == 0 ? nullptr : BAdditive();
    while (LoopAgain()) {
        TakeToken(pgIS);
        const bool negated = TakeOption();
        if (negated) TakeToken(pgNOT);
        // Typed as the common base, so that operand and negation are set in one place for the four
        // kinds of test. x IS NULL IS NOT TRUE gives a negated IsTrue around the IsNull.
        std::unique_ptr<TSQLExpressionIs> test;
        switch (TakeOneOf(kTruths).Kind) {
            case pgTRUE: test = Make<TSQLExpressionIsTrue>(c); break;
            case pgFALSE: test = Make<TSQLExpressionIsFalse>(c); break;
            case pgNULL: test = Make<TSQLExpressionIsNull>(c); break;
            default: test = Make<TSQLExpressionIsUnknown>(c); break;
        }
        test->Operand.Set(std::move(result));
        test->Negated = negated;
        result = std::move(test);
    }
    return result;
}

// MultiplicativeExpression { ( '+' | '-' ) ( MultiplicativeExpression | QuantifiedComparison ) }
void PGSQLParser::RAdditive(L& l) {
    RMultiplicative(l);
    Loop(l, kAdditiveFirst, [this](L& l) {
        ExpectOneOf(l, kAdditive);
        RRightOperand(l, [this](L& l) { RMultiplicative(l); });
    });
}

std::unique_ptr<TastNode> PGSQLParser::BAdditive() {
    Node result = BMultiplicative();
    // Groups from the left: a - b - c becomes (a - b) - c. Nesting to the right would change the
    // value, since a - (b - c) is another number.
    while (LoopAgain()) {
        auto op = TSQLOperator::CreateWithText(GetContext(), TakeOneOf(kAdditive).Text);
        result = BRightOperand(std::move(result), std::move(op), [this] { return BMultiplicative(); });
    }
    return result;
}

void PGSQLParser::RMultiplicative(L& l) {
    RExponent(l);
    Loop(l, kMultiplicativeFirst, [this](L& l) {
        ExpectOneOf(l, kMultiplicative);
        RRightOperand(l, [this](L& l) { RExponent(l); });
    });
}

std::unique_ptr<TastNode> PGSQLParser::BMultiplicative() {
    Node result = BExponent();
    // Returns a finished product to BAdditive, so in a + b * c the right operand of + is b * c.
    // Within the level it groups from the left, so a / b * c becomes (a / b) * c.
    while (LoopAgain()) {
        auto op = TSQLOperator::CreateWithText(GetContext(), TakeOneOf(kMultiplicative).Text);
        result = BRightOperand(std::move(result), std::move(op), [this] { return BExponent(); });
    }
    return result;
}

void PGSQLParser::RExponent(L& l) {
    RSign(l);
    // The operands of ^ are read by RSign, so a sign binds tighter: -2 ^ 2 is read as (-2) ^ 2.
    // Several ^ group from the left, 2 ^ 3 ^ 2 as (2 ^ 3) ^ 2.
    Loop(l, pgCaret, [this](L& l) {
        Expect(l, pgCaret);
        RRightOperand(l, [this](L& l) { RSign(l); });
    });
}

std::unique_ptr<TastNode> PGSQLParser::BExponent() {
    Node result = BSign();
    while (LoopAgain()) {
        auto op = TSQLOperator::CreateWithText(GetContext(), TakeToken(pgCaret).Text);
        result = BRightOperand(std::move(result), std::move(op), [this] { return BSign(); });
    }
    return result;
}

// ( '-' | '+' ) SignExpression | ArraySelection: each sign a level of
// nesting.
void PGSQLParser::RSign(L& l) {
    Alternatives(l, {{kAdditiveFirst,
                      [this](L& l) {
                          // RSign calls itself once per sign and BSign does the same, so the depth
                          // counted here is also the depth of the calls when the tree is built.
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, kAdditive);
                              RSign(l);
                          });
                      }},
                     {Sets().UnsignedOperand, [this](L& l) { RArraySelection(l); }}});
}

std::unique_ptr<TastNode> PGSQLParser::BSign() {
    // A sign becomes a prefix operator and not part of the number: -1 is a '-' node over the
    // constant 1. Casts are read one level down, so -x::int means -(x::int).
    if (TakeAlternative(2) == 1) return BArraySelection();
    auto op = TSQLOperator::CreateWithText(GetContext(), TakeOneOf(kAdditive).Text);
    Node operand = BSign();
    return TSQLExpressionOperator::CreateWith<TSQLExpressionOperatorPrefix>(GetContext(), std::move(operand),
                                                                           std::move(op));
}

// PrimaryExpression { '::' DataType } { '[' Expression [ ':' Expression ] ']' }:
// each cast and each subscript a level deeper than the one before it.
void PGSQLParser::RArraySelection(L& l) {
    RPrimary(l);
    NestingLoop(l, pgDoubleColon, [this](L& l) {
        Expect(l, pgDoubleColon);
        RDataType(l);
    });
    NestingLoop(l, pgLBracket, [this](L& l) {
        Expect(l, pgLBracket);
        RValue(l);
        Option(l, pgColon, [this](L& l) {
            Expect(l, pgColon);
            RValue(l);
        });
        Expect(l, pgRBracket);
    });
}

std::unique_ptr<TastNode> PGSQLParser::BArraySelection() {
    TvtBaseSQLContext* c = GetContext();
    Node result = BPrimary();
    // Each cast wraps what stands before it: in x::int::text the cast to int is the operand of the
    // cast to text.
    while (LoopAgain()) {
        TakeToken(pgDoubleColon);
        auto cast = Make<TSQLExpressionCastOperator>(c);
        cast->Operand.Set(std::move(result));
        cast->TargetType.Set(BDataType());
        result = std::move(cast);
    }
    while (LoopAgain()) {
        auto selection = Make<TPGSQLExpressionArraySelection>(c);
        selection->Operand.Set(std::move(result));
        TakeToken(pgLBracket);
        selection->Subscript.Set(BValue());
        // A ':' makes the subscript a slice: a[1:3] gets Subscript 1 and UpperBound 3. For a[1]
        // UpperBound is left unset.
        if (TakeOption()) {
            TakeToken(pgColon);
            selection->UpperBound.Set(BValue());
        }
        TakeToken(pgRBracket);
        result = std::move(selection);
    }
    return result;
}

// ---- primary expressions

// The thirteen forms, each entered by the tokens that can begin it:
//   prefix operator Expression | '(' Expression ')' { '.' Identifier }
//   | Constant | '$' integer { '.' Identifier } | ObjectColumn | FunctionCall
//   | '(' SubSelectStatement ')' | CASE ... | CAST ... | EXTRACT or a length
//   function | EXISTS '(' SubSelectStatement ')' | '?' [ integer ]
//   | ':' ( Identifier | integer ).
// A name whose dotted run '(' follows is a call, any other a column; a
// column never begins with '.' (".t.c" is the prefix '.' before t.c).
void PGSQLParser::RPrimary(L& l) {
    const GrammarSets& s = Sets();
    // Looks at the token behind the whole dotted run. For s.f(x) the run from s ends at '(', so it
    // is a call; a look at just the next token would find the dot.
    auto call = [this](int i) { return KindAt(Tables().RunEnd[static_cast<size_t>(i)]) == pgLParen; };
    // The position of a branch, from 0 to 12, is its case number in BPrimary. A branch added or
    // moved here needs the same change there, together with the count given to TakeAlternative.
    Alternatives(
        l, {{s.PrefixStart,
             [this](L& l) {
                 Alternatives(l, {{Sets().OperatorName, [this](L& l) { ROperatorName(l); }},
                                  {Sets().PrefixSymbols, [this](L& l) { ExpectInSet(l, Sets().PrefixSymbols); }}});
                 RValue(l);
             }},
            {pgLParen,
             [this](L& l) {
                 // A comma at the level of the bracket means the start of OVERLAPS or the columns
                 // of a sub-query, which have rules of their own. The test drops this branch at
                 // once instead of reading up to the comma first.
                 LookaheadWhere(l, [this](int i) { return !Tables().Comma[static_cast<size_t>(i)]; });
                 Expect(l, pgLParen);
                 RValue(l);
                 Expect(l, pgRParen);
                 RFieldSelections(l);
             }},
            {s.ConstantStart, [this](L& l) { RConstant(l); }},
            {pgDollar,
             [this](L& l) {
                 Expect(l, pgDollar);
                 // Held to 2147483647, because BPrimary stores the number as int32_t.
                 ExpectCount(l, std::numeric_limits<int32_t>::max());
                 RFieldSelections(l);
             }},
            {s.IdentifierStart,
             [this, call](L& l) {
                 // This branch and the next test opposite results of call, so a name can go on in
                 // just one of them.
                 LookaheadWhere(l, [call](int i) { return !call(i); });
                 // Up to four dots, and an empty part needs at least two dots from it on: db..t.c
                 // is a column, t..c is not.
                 RDottedName(l, 4, 2);
             }},
            {s.IdentifierStart,
             [this, call](L& l) {
                 LookaheadWhere(l, call);
                 RFunctionCall(l);
             }},
            {pgLParen,
             [this](L& l) {
                 LookaheadPastRun(l, pgLParen, kSelect);
                 Expect(l, pgLParen);
                 RSubSelectStatement(l);
                 Expect(l, pgRParen);
             }},
            {pgCASE, [this](L& l) { RCase(l); }},
            {pgCAST,
             [this](L& l) {
                 Expect(l, pgCAST);
                 Expect(l, pgLParen);
                 RValue(l);
                 Expect(l, pgAS);
                 RDataType(l);
                 Expect(l, pgRParen);
             }},
            {s.Special, [this](L& l) { RSpecialFunction(l); }},
            {pgEXISTS,
             [this](L& l) {
                 Expect(l, pgEXISTS);
                 Expect(l, pgLParen);
                 // No lookahead for SELECT is needed here, because the brackets of EXISTS can hold
                 // nothing but a query. The sub-query branch above shares its '(' with expressions
                 // and does need one.
                 RSubSelectStatement(l);
                 Expect(l, pgRParen);
             }},
            {pgQuestion,
             [this](L& l) {
                 Expect(l, pgQuestion);
                 // The number goes into the node as text and is not converted, so it does not need
                 // the size check of ExpectCount that the number after '$' gets.
                 Option(l, pgInteger, [this](L& l) { Expect(l, pgInteger); });
             }},
            {pgColon, [this](L& l) {
                 Expect(l, pgColon);
                 Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                                  TW_TOKEN_ALT(pgInteger)});
             }}});
}

std::unique_ptr<TastNode> PGSQLParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(13)) {
        case 0: {
            // Replays the inner choice of the prefix branch: 0 is an operator token or
            // OPERATOR(...), 1 is a symbol that has a token kind of its own.
            std::unique_ptr<TSQLOperator> op = TakeAlternative(2) == 0
                                                   ? BOperatorName()
                                                   : TSQLOperator::CreateWithText(c, TakeTokenInSet(Sets().PrefixSymbols).Text);
            Node operand = BValue();
            return TSQLExpressionOperator::CreateWith<TSQLExpressionOperatorPrefix>(c, std::move(operand),
                                                                                   std::move(op));
        }
        case 1: {
            TakeToken(pgLParen);
            Node inner = BValue();
            TakeToken(pgRParen);
            // The brackets are kept as a node, so the tree still shows them where they were
            // written. A field selection goes around that node: (r).f selects f from the brackets,
            // not from r directly.
            return BFieldSelections(Wrap<TSQLExpressionBrackets>(c, std::move(inner)));
        }
        case 2: return BConstant();
        case 3: {
            TakeToken(pgDollar);
            auto param = Make<TPGSQLPositionalParam>(c);
            param->Number = static_cast<int32_t>(CountOf(TakeToken(pgInteger).Text));
            return BFieldSelections(std::move(param));
        }
        case 4: {
            auto column = Make<TSQLExpressionColumn>(c);
            // BDottedNameInto fills an existing name node, so the same replay serves a column here
            // and an object name in BDatabaseObjectName.
            auto name = Make<TSQLObjectColumn>(c);
            BDottedNameInto(*name);
            column->Column.Set(std::move(name));
            return column;
        }
        case 5: return BFunctionCall();
        case 6: {
            TakeToken(pgLParen);
            auto select = Make<TSQLExpressionSelect>(c);
            select->SubQuery.Set(BSubSelectStatement());
            TakeToken(pgRParen);
            return select;
        }
        case 7: return BCase();
        case 8: {
            auto cast = Make<TSQLExpressionCast>(c);
            TakeToken(pgCAST);
            TakeToken(pgLParen);
            cast->Operand.Set(BValue());
            TakeToken(pgAS);
            cast->TargetType.Set(BDataType());
            TakeToken(pgRParen);
            return cast;
        }
        case 9: return BSpecialFunction();
        case 10: {
            TakeToken(pgEXISTS);
            TakeToken(pgLParen);
            auto exists = Make<TSQLExpressionExists>(c);
            exists->SubQuery.Set(BSubSelectStatement());
            TakeToken(pgRParen);
            return exists;
        }
        case 11: {
            // The '?' and ':' forms share one node type, with the symbol in Prefix and what
            // follows in Name. ?3 gets the number 3 as its Name, and a bare ? has none.
            auto param = Make<TSQLExpressionParameter>(c);
            param->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(pgQuestion).Text));
            if (TakeOption()) param->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(pgInteger).Text));
            return param;
        }
        default: {
            auto param = Make<TSQLExpressionParameter>(c);
            param->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(pgColon).Text));
            // After ':' an identifier or a number is required, so a Name is set in both cases,
            // unlike after '?'.
            if (TakeAlternative(2) == 0)
                param->Name.Set(BuildIdentifier());
            else
                param->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(pgInteger).Text));
            return param;
        }
    }
}

// { '.' Identifier }: each field selects from what stands before it.
void PGSQLParser::RFieldSelections(L& l) {
    Loop(l, pgDot, [this](L& l) {
        Expect(l, pgDot);
        RecognizeIdentifier(l);
    });
}

Node PGSQLParser::BFieldSelections(Node node) {
    // The node so far becomes the operand of the next selection: $1.a.b selects a from the
    // parameter and then b from that result. Without a dot the node is returned unchanged.
    while (LoopAgain()) {
        TakeToken(pgDot);
        auto selection = Make<TSQLExpressionFieldSelection>(GetContext());
        selection->Operand.Set(std::move(node));
        selection->Field.Set(BuildIdentifier());
        node = std::move(selection);
    }
    return node;
}

// QualifiedName '(' ( '*' | [ ALL | DISTINCT ] ExpressionList ) ')'
void PGSQLParser::RFunctionCall(L& l) {
    RQualifiedName(l);
    Expect(l, pgLParen);
    // f(*) takes the first branch. In the second, the quantifier and the list may both be missing,
    // which is how f() with empty brackets is read.
    Alternatives(l, {TW_TOKEN_ALT(pgStar), {TvtFirst::Any(), [this](L& l) {
                                                 Option(l, kSelectModeFirst,
                                                        [this](L& l) { ExpectOneOf(l, kSelectModes); });
                                                 RExpressionList(l);
                                             }}});
    Expect(l, pgRParen);
}

// A call with '*' is an aggregate whatever its name, which stays as written;
// otherwise the core's call node decides by the name (the provider's
// aggregates and the catalog's custom ones) and keeps DISTINCT with every
// call. Empty brackets stay empty: an aggregate without arguments would
// write '*', which the server reads as another call.
std::unique_ptr<TastNode> PGSQLParser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name = BQualifiedName();
    TakeToken(pgLParen);
    if (TakeAlternative(2) == 0) {
        TakeToken(pgStar);
        TakeToken(pgRParen);
        auto agg = Make<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        return agg;
    }
    // A written ALL and no quantifier at all are passed on as different values, so
    // MakeCallExpression can tell them apart.
    TvtCallQuantifier quantifier = TvtCallQuantifier::None;
    if (TakeOption())
        quantifier = TakeOneOf(kSelectModes).Kind == pgDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
    std::unique_ptr<TSQLExpressionsList> arguments = BExpressionList();
    TakeToken(pgRParen);
    std::unique_ptr<TSQLExpressionItem> call = MakeCallExpression(c, std::move(name), quantifier, std::move(arguments));
    // count() gets here with null arguments, since BExpressionList gives null for empty brackets.
    // The empty list keeps it apart from count(*), which returned above with Argument unset.
    if (auto* agg = dynamic_cast<TSQLExpressionAggregate*>(call.get()); agg && !agg->Argument)
        agg->Argument.Set(Make<TSQLExpressionsList>(c));
    return call;
}

// CASE [ Expression ] WHEN Expression THEN Expression { WHEN ... } [ ELSE Expression ] END
void PGSQLParser::RCase(L& l) {
    // A CASE can stand inside the branches of another, so each one counts as a level of nesting.
    Nest(l, [this](L& l) {
        Expect(l, pgCASE);
        // WHEN is not a token that begins an expression, so CASE WHEN a THEN b END goes past this
        // option, while CASE x WHEN 1 THEN b END takes x here.
        Option(l, Sets().ExpressionStart, [this](L& l) { RValue(l); });
        auto branch = [this](L& l) {
            Expect(l, pgWHEN);
            RValue(l);
            Expect(l, pgTHEN);
            RValue(l);
        };
        // Read once outside the Loop, so a CASE without a single WHEN is refused.
        branch(l);
        Loop(l, pgWHEN, branch);
        Option(l, pgELSE, [this](L& l) {
            Expect(l, pgELSE);
            RValue(l);
        });
        Expect(l, pgEND);
    });
}

std::unique_ptr<TastNode> PGSQLParser::BCase() {
    auto k = Make<TSQLExpressionCaseFunction>(GetContext());
    TakeToken(pgCASE);
    if (TakeOption()) k->CaseOperand.Set(BValue());
    // The first pass skips LoopAgain, because RCase reads the first branch before its Loop and
    // records no loop decision for it.
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(pgWHEN);
        // Built into a local before THEN is taken. Two BValue calls as arguments of AddBranch
        // would leave no place for the THEN token between them, and C++ does not fix the order in
        // which arguments are evaluated, while the replay depends on it.
        Node when = BValue();
        TakeToken(pgTHEN);
        Node then = BValue();
        k->AddBranch(std::move(when), std::move(then));
    }
    if (TakeOption()) {
        TakeToken(pgELSE);
        k->ElseValue.Set(BValue());
    }
    TakeToken(pgEND);
    return k;
}

// EXTRACT '(' field FROM Expression ')' | length function '(' Expression ')':
// kept as their tokens.
void PGSQLParser::RSpecialFunction(L& l) {
    Alternatives(l, {{pgEXTRACT,
                      [this](L& l) {
                          Expect(l, pgEXTRACT);
                          Expect(l, pgLParen);
                          ExpectOneOf(l, kExtractFields);
                          Expect(l, pgFROM);
                          RValue(l);
                          Expect(l, pgRParen);
                      }},
                     {Sets().Special, [this](L& l) {
                          // The set that opens this branch also holds EXTRACT, but the list here
                          // has just the four length functions, so EXTRACT cannot pass through
                          // this branch.
                          ExpectOneOf(l, kLengthFunctions);
                          Expect(l, pgLParen);
                          RValue(l);
                          Expect(l, pgRParen);
                      }}});
}

std::unique_ptr<TastNode> PGSQLParser::BSpecialFunction() {
    // The call is kept as a flat list of words, symbols and nodes: extract(year from d) becomes
    // Extract, '(', Year, From, the expression d and ')'. The two forms differ up to the closing
    // bracket, which is taken once for both.
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    if (TakeAlternative(2) == 0) {
        TakeToken(pgEXTRACT);
        nodes.AddBuiltin("Extract");
        TakeToken(pgLParen);
        nodes.AddSymbol("(");
        nodes.AddKeyword(Written(TakeOneOf(kExtractFields).Kind));
        TakeToken(pgFROM);
        nodes.AddKeyword("From", true, 2);
        nodes.AddNode(BValue(), true, 2);
    } else {
        nodes.AddBuiltin(Written(TakeOneOf(kLengthFunctions).Kind));
        TakeToken(pgLParen);
        nodes.AddSymbol("(");
        nodes.AddNode(BValue());
    }
    TakeToken(pgRParen);
    nodes.AddSymbol(")");
    return e;
}

// integer | real | NULL | TRUE | FALSE | bit or hex string | string
// | INTERVAL [ '+' | '-' ] string [ IntervalQualifier ]
void PGSQLParser::RConstant(L& l) {
    Alternatives(l, {{Sets().Constant, [this](L& l) { ExpectInSet(l, Sets().Constant); }},
                     {pgINTERVAL, [this](L& l) {
                          Expect(l, pgINTERVAL);
                          Option(l, kAdditiveFirst, [this](L& l) { ExpectOneOf(l, kAdditive); });
                          // The value must be a string token: INTERVAL '1 day' is read, INTERVAL 1
                          // is not. A sign may stand before the string.
                          ExpectInSet(l, Sets().Strings);
                          Option(l, Sets().Fields, [this](L& l) { RIntervalQualifier(l); });
                      }}});
}

std::unique_ptr<TastNode> PGSQLParser::BConstant() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    if (TakeAlternative(2) == 0) {
        const TvtToken& t = TakeTokenInSet(Sets().Constant);
        // Numbers, bit and hex strings and text strings keep the text of their token. NULL, TRUE
        // and FALSE go through Written, so null is stored as Null.
        switch (t.Kind) {
            case pgInteger:
            case pgReal: k->AddNumber(t.Text); break;
            case pgBitString:
            case pgHexString: k->AddString(t.Text); break;
            case pgNULL:
            case pgTRUE:
            case pgFALSE: k->AddKeyword(Written(t.Kind)); break;
            default: k->Add(TastToken::CreateWithText<TastTokenString>(c, t.Text)); break;
        }
        return k;
    }
    TakeToken(pgINTERVAL);
    k->AddKeyword("Interval");
    k->AddSpace(2);
    if (TakeOption()) k->AddSymbol(TakeOneOf(kAdditive).Text);
    k->Add(TastToken::CreateWithText<TastTokenString>(c, TakeTokenInSet(Sets().Strings).Text));
    k->AddSpace(2);
    // The list is added even when no qualifier was written, so the last child of an interval
    // constant is always a list node, possibly an empty one.
    auto qualifier = Make<TastNodeWithList>(c);
    if (TakeOption()) BIntervalQualifierInto(*qualifier);
    k->Add(std::move(qualifier));
    return k;
}

// field [ '(' n ')' ] TO ( field | SECOND [ '(' n ')' ] ) | field [ '(' n ')' ]
// | SECOND [ '(' n [ ',' n ] ')' ]: a range does not begin with SECOND.
void PGSQLParser::RIntervalQualifier(L& l) {
    // A range and a single field can begin with the same word. For DAY(2) TO SECOND both branches
    // read DAY(2); the TO, which the first requires and the second does not read, settles it.
    Alternatives(l, {{Sets().NonSecondFields,
                      [this](L& l) {
                          ExpectOneOf(l, kNonSecondFields);
                          RLength(l, false);
                          Expect(l, pgTO);
                          Alternatives(l, {{Sets().NonSecondFields, [this](L& l) { ExpectOneOf(l, kNonSecondFields); }},
                                           {pgSECOND, [this](L& l) {
                                                Expect(l, pgSECOND);
                                                RLength(l, false);
                                            }}});
                      }},
                     {Sets().Fields, [this](L& l) {
                          Alternatives(l, {{Sets().NonSecondFields,
                                            [this](L& l) {
                                                ExpectOneOf(l, kNonSecondFields);
                                                RLength(l, false);
                                            }},
                                           {pgSECOND, [this](L& l) {
                                                Expect(l, pgSECOND);
                                                // SECOND on its own may have two numbers, as in
                                                // SECOND(3, 2). At the end of a range it has one at
                                                // most, hence the false above.
                                                RLength(l, true);
                                            }}});
                      }}});
}

void PGSQLParser::BIntervalQualifierInto(TastNodeWithList& list) {
    const bool range = TakeAlternative(2) == 0;
    // Replays one choice between SECOND and the other fields, adds the word and returns true for a
    // field other than SECOND. The callers use the result to decide about the length behind it.
    auto field = [&] {
        if (TakeAlternative(2) == 0) {
            list.AddKeyword(Written(TakeOneOf(kNonSecondFields).Kind));
            return true;
        }
        TakeToken(pgSECOND);
        list.AddKeyword("Second");
        return false;
    };
    if (!range) {
        // field() is an argument, so it runs first and its word enters the list before the length.
        // For SECOND it returns false, the flag becomes true, and a second number is allowed.
        BLengthInto(list, !field());
        return;
    }
    // Taken without field(), because the first part of a range has no inner alternative in
    // RIntervalQualifier. Asking for a choice here would use up a decision that belongs to
    // something later.
    list.AddKeyword(Written(TakeOneOf(kNonSecondFields).Kind));
    BLengthInto(list, false);
    TakeToken(pgTO);
    list.AddKeyword("To", true, 2);
    list.AddSpace(2);
    // At the end of a range just SECOND can have a length. After MONTH or another field no
    // decision about a length was recorded, so BLengthInto must not ask for one.
    if (!field()) BLengthInto(list, false);
}

// UserDefinedType (a qualified name) | one of the built-in types:
//   a type of one word (DOUBLE PRECISION of two),
//   a type with an optional length (BIT, CHAR, CHARACTER and BINARY also VARYING),
//   ( DECIMAL | NUMERIC ) [ '(' p [ ',' s ] ')' ],
//   ( TIME | TIMESTAMP ) [ '(' p ')' ] [ ( WITH | WITHOUT ) TIME ZONE ], read
//   here only with one of its options (alone they are words of one word).
void PGSQLParser::RDataType(L& l) {
    const GrammarSets& s = Sets();
    // The branches have the numbers 0 to 4 in BDataType. A qualified name in the first branch is
    // taken as a user-defined type, and nothing here checks that such a type exists.
    Alternatives(
        l, {{s.IdentifierStart, [this](L& l) { RQualifiedName(l); }},
            {s.PlainTypes,
             [this](L& l) {
                 Alternatives(l, {{Sets().SingleTypes, [this](L& l) { ExpectInSet(l, Sets().SingleTypes); }},
                                  {pgDOUBLE, [this](L& l) {
                                       Expect(l, pgDOUBLE);
                                       Expect(l, pgPRECISION);
                                   }}});
             }},
            {s.SizedTypes,
             [this](L& l) {
                 ExpectInSet(l, Sets().SizedTypes);
                 Option(l, pgVARYING, [this](L& l) {
                     // i is the position of VARYING, so i - 1 is the type word that has just been
                     // read. The set of sized types is wider than the set that takes VARYING,
                     // which makes the look back necessary.
                     LookaheadWhere(l, [this](int i) { return Sets().VaryingTypes.Contains(KindAt(i - 1)); });
                     Expect(l, pgVARYING);
                 });
                 RLength(l, false);
             }},
            {kDecimalFirst,
             [this](L& l) {
                 ExpectOneOf(l, kDecimalTypes);
                 RLength(l, true);
             }},
            {kTimeFirst, [this](L& l) {
                 // Without this test a bare TIME would fit this branch as well as the one for
                 // single words, and the same text would have two readings.
                 LookaheadWhere(l, [this](int i) { return kTimeOptionFirst.Contains(KindAt(i + 1)); });
                 ExpectOneOf(l, kTimeTypes);
                 RLength(l, false);
                 Option(l, kZoneFirst, [this](L& l) {
                     ExpectOneOf(l, kZoneWords);
                     Expect(l, pgTIME);
                     Expect(l, pgZONE);
                 });
             }}});
}

std::unique_ptr<TSQLType> PGSQLParser::BDataType() {
    TvtBaseSQLContext* c = GetContext();
    const int form = TakeAlternative(5);
    // A user-defined type has a node of its own that holds the name. The four built-in forms below
    // share TSQLTypeStandard, which is filled as a list of tokens.
    if (form == 0) {
        auto user = Make<TSQLTypeUser>(c);
        user->Name.Set(BQualifiedName());
        return user;
    }
    auto type = Make<TSQLTypeStandard>(c);
    TastNodeWithList& tokens = type->EnsureTokens();
    switch (form) {
        case 1:
            if (TakeAlternative(2) == 0) {
                tokens.AddKeyword(Written(TakeTokenInSet(Sets().SingleTypes).Kind));
            } else {
                TakeToken(pgDOUBLE);
                TakeToken(pgPRECISION);
                tokens.AddKeyword("Double");
                tokens.AddKeyword("Precision", true, 2);
            }
            break;
        case 2:
            tokens.AddKeyword(Written(TakeTokenInSet(Sets().SizedTypes).Kind));
            // char varying(10) gives the keywords Char and Varying and then the length.
            if (TakeOption()) {
                TakeToken(pgVARYING);
                tokens.AddKeyword("Varying", true, 2);
            }
            // The flag must be the one that RDataType gave to RLength in the same branch: false
            // for sized and time types, true for DECIMAL and NUMERIC, which may have a second
            // number.
            BLengthInto(tokens, false);
            break;
        case 3:
            tokens.AddKeyword(Written(TakeOneOf(kDecimalTypes).Kind));
            BLengthInto(tokens, true);
            break;
        default:
            tokens.AddKeyword(Written(TakeOneOf(kTimeTypes).Kind));
            BLengthInto(tokens, false);
            if (TakeOption()) {
                // timestamp(3) with time zone is stored as TimeStamp, the length, With, Time and
                // Zone. Without a zone the tokens end after the length.
                tokens.AddKeyword(Written(TakeOneOf(kZoneWords).Kind), true, 2);
                TakeToken(pgTIME);
                TakeToken(pgZONE);
                tokens.AddKeyword("Time", true, 2);
                tokens.AddKeyword("Zone", true, 2);
            }
            break;
    }
    return type;
}
