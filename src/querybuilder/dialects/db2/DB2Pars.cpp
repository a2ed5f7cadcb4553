/*
 * Reads DB2 SELECT statements in two passes. The R methods walk the tokens and follow the possible
 * readings side by side in a way-point list, recording which options, alternatives and repetitions
 * were taken; the B methods then replay those records over the same tokens and make the tree. An R
 * method and its B twin must therefore ask the same questions in the same order, or the replay
 * goes astray. Tables of token kinds and start sets steer the choices, and clauses that only DB2
 * has are stored in the extenders of the nodes.
 */
#include "querybuilder/dialects/db2/DB2Pars.h"

#include <vector>

#include "platform/sys/Utf8.h"

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "querybuilder/dialects/db2/vtDB2Nodes.h"

using namespace db2;

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// A keyword phrase with the words its builder writes.
struct Phrase {
    // Kinds is what the recogniser matches and Words what the builder writes. The two run in
    // parallel, one word for each kind, so a row must be changed in both lists.
    std::vector<int> Kinds;
    std::vector<const char*> Words;
};

// The registers after CURRENT.
const Phrase kRegisters[] = {
    {{dbCLIENT_ACCTNG}, {"Client_Acctng"}},
    {{dbCLIENT_APPLNAME}, {"Client_ApplName"}},
    {{dbCLIENT_USERID}, {"Client_UserId"}},
    {{dbCLIENT_WRKSTNNAME}, {"Client_WrkStnName"}},
    {{dbDATE}, {"Date"}},
    {{dbDBPARTITIONNUM}, {"DBPartitionNum"}},
    {{dbDEFAULT, dbTRANSFORM, dbGROUP}, {"Default", "Transform", "Group"}},
    {{dbDEGREE}, {"Degree"}},
    {{dbEXPLAIN, dbMODE}, {"Explain", "Mode"}},
    {{dbEXPLAIN, dbSNAPSHOT}, {"Explain", "Snapshot"}},
    {{dbFEDERATED, dbASYNCHRONY}, {"Federated", "Asynchrony"}},
    {{dbIMPLICIT, dbXMLPARSE, dbOPTION}, {"Implicit", "XMLParse", "Option"}},
    {{dbISOLATION}, {"Isolation"}},
    {{dbLOCK, dbTIMEOUT}, {"Lock", "Timeout"}},
    {{dbMAINTAINED, dbTABLE, dbTYPES, dbFOR, dbOPTIMIZATION}, {"Maintained", "Table", "Types", "For", "Optimization"}},
    {{dbPACKAGE, dbPATH}, {"Package", "Path"}},
    {{dbPATH}, {"Path"}},
    {{dbQUERY, dbOPTIMIZATION}, {"Query", "Optimization"}},
    {{dbREFRESH, dbAGE}, {"Refresh", "Age"}},
    {{dbSCHEMA}, {"Schema"}},
    {{dbSERVER}, {"Server"}},
    {{dbTIME}, {"Time"}},
    {{dbTIMESTAMP}, {"TimeStamp"}},
    {{dbTIMEZONE}, {"TimeZone"}},
    {{dbUSER}, {"User"}},
};

// The phrases as the recogniser reads them.
const std::vector<std::vector<int>>& RegisterPhrases() {
    // A phrase keeps the position of its row in kRegisters, because BConstant uses the index of
    // the recognised phrase to look up the row's words. Sorting or filtering this copy alone would
    // make it write another register.
    static const std::vector<std::vector<int>> phrases = [] {
        std::vector<std::vector<int>> p;
        for (const Phrase& r : kRegisters) p.push_back(r.Kinds);
        return p;
    }();
    return phrases;
}

// One token kind and its fixed spelling. Written searches the table from the top, so the first row
// of a kind wins.
struct Word {
    int Kind;
    const char* Text;
};

// The words the builders write for a token, independent of its spelling.
const Word kWords[] = {
    {dbCURRENT_DATE, "Current_Date"},
    {dbCURRENT_PATH, "Current_Path"},
    {dbCURRENT_SCHEMA, "Current_Schema"},
    {dbCURRENT_SERVER, "Current_Server"},
    {dbCURRENT_TIME, "Current_Time"},
    {dbCURRENT_TIMESTAMP, "Current_TimeStamp"},
    {dbCURRENT_TIMEZONE, "Current_TimeZone"},
    {dbCURRENT_USER, "Current_User"},
    {dbSESSION_USER, "Session_User"},
    {dbUSER, "User"},
    {dbSYSTEM_USER, "System_User"},
    {dbACCTNG, "Acctng"},
    {dbAPPLNAME, "ApplName"},
    {dbUSERID, "UserId"},
    {dbWRKSTNNAME, "WrkStnName"},
    {dbYEAR, "Year"},
    {dbYEARS, "Years"},
    {dbMONTH, "Month"},
    {dbMONTHS, "Months"},
    {dbDAY, "Day"},
    {dbDAYS, "Days"},
    {dbHOUR, "Hour"},
    {dbHOURS, "Hours"},
    {dbMINUTE, "Minute"},
    {dbMINUTES, "Minutes"},
    {dbSECOND, "Second"},
    {dbSECONDS, "Seconds"},
    {dbMICROSECOND, "Microsecond"},
    {dbMICROSECONDS, "Microseconds"},
    {dbRR, "RR"},
    {dbRS, "RS"},
    {dbCS, "CS"},
    {dbUR, "UR"},
    {dbSHARE, "Share"},
    {dbUPDATE, "Update"},
    {dbEXCLUSIVE, "Exclusive"},
    {dbLATERAL, "Lateral"},
    {dbTABLE, "Table"},
    {dbONLY, "Only"},
    {dbOUTER, "Outer"},
};

// Gives a keyword its fixed spelling, so that "ur" and "Ur" are both written as UR. A kind without
// a row throws: whoever adds a kind to a list whose token is passed here, such as kLevels or
// kDurations, must add a row to kWords as well.
std::string Written(int kind) {
    for (const Word& w : kWords)
        if (w.Kind == kind) return w.Text;
    throw EvtReplayError("No written form for token kind " + std::to_string(kind));
}

// BConstant sorts these kinds into numbers, strings, the date-time escape and NULL, and looks up
// the others with Written. A new word in this list therefore needs either a case there or a row in
// kWords.
const TvtKinds kConstantTokens{dbInteger,        dbReal,          dbNULL,           dbString,
                               dbNationalString, dbHexNumber,     dbDateTimeEscape, dbCURRENT_DATE,
                               dbCURRENT_PATH,   dbCURRENT_SCHEMA, dbCURRENT_SERVER, dbCURRENT_TIME,
                               dbCURRENT_TIMESTAMP, dbCURRENT_TIMEZONE, dbCURRENT_USER, dbSESSION_USER,
                               dbUSER,           dbSYSTEM_USER};
// Derived from kConstantTokens, so that the start set cannot drift from the list. It has to stand
// below that list: variables in one file are initialised in the order of their definitions.
const TvtKindSet kConstantTokenFirst = [] {
    TvtKindSet set;
    for (int i = 0; i < kConstantTokens.Count(); ++i) set.Add(kConstantTokens[i]);
    return set;
}();
const TvtKinds kClientWords{dbACCTNG, dbAPPLNAME, dbUSERID, dbWRKSTNNAME};
const TvtKinds kDurations{dbYEAR,    dbYEARS,   dbMONTH,  dbMONTHS,  dbDAY,         dbDAYS,        dbHOUR,
                          dbHOURS,   dbMINUTE,  dbMINUTES, dbSECOND, dbSECONDS,     dbMICROSECOND, dbMICROSECONDS};
// Concatenation has two kinds here, the symbol and the word CONCAT. BValue tells them apart to
// write the word in its fixed spelling. The list and kAdditiveFirst must hold the same kinds, as
// one reads the operator and the other decides whether the loop goes on.
const TvtKinds kAdditiveOps{dbPlus, dbMinus, dbConcat, dbCONCAT};
const TvtKinds kMultiplicativeOps{dbStar, dbSlash, dbPercent};
const TvtKinds kPrefixOps{dbMinus, dbPlus, dbTILDE};
const TvtKinds kOrderKinds{dbASC, dbDESC};
const TvtKinds kNullsOrder{dbFIRST, dbLAST};
const TvtKinds kRowWords{dbROW, dbROWS};
const TvtKinds kReadOrFetch{dbREAD, dbFETCH};
const TvtKinds kLevels{dbRR, dbRS, dbCS, dbUR};
const TvtKinds kLockModes{dbSHARE, dbUPDATE, dbEXCLUSIVE};
const TvtKinds kModeWords{dbALL, dbDISTINCT};
const TvtKinds kDerivedPrefixes{dbLATERAL, dbTABLE};
const TvtKinds kScopes{dbONLY, dbOUTER};
const TvtKinds kSampleMethods{dbBERNOULLI, dbSYSTEM};
const TvtKinds kStrings{dbString, dbNationalString};
// The interval fields that share one alternative. SECOND is left out because it follows other
// length rules and has its own alternative in RInterval.
const TvtKinds kFieldWords{dbYEAR, dbMONTH, dbDAY, dbHOUR, dbMINUTE};
const TvtKindSet kAdditiveFirst{dbPlus, dbMinus, dbConcat, dbCONCAT};
const TvtKindSet kMultiplicativeFirst{dbStar, dbSlash, dbPercent};
const TvtKindSet kPrefixFirst{dbMinus, dbPlus, dbTILDE};
const TvtKindSet kFieldFirst{dbYEAR, dbMONTH, dbDAY, dbHOUR, dbMINUTE};
const TvtKindSet kStringFirst{dbString, dbNationalString};

// What a CAST ( or SUBSTRING ( reads after its first argument, besides the
// rest of a plain call's arguments.
enum Special { spNone = 0, spCast = 1, spSubstring = 2 };

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

// The DB2 extender of a node the parser made: attached whenever the DB2
// provider is bound, which is how a DB2 parser comes to be.
template <class T>
T& ExtenderOf(const TastNode& node) {
    // A cast of a null pointer gives null, so a node without an extender and a node with one of
    // another class end in the same error, which names the node's class.
    auto* e = dynamic_cast<T*>(node.GetExtender());
    if (!e) throw EvtReplayError(std::string("A DB2 clause needs the DB2 extender of ") + node.ClassType().Name);
    return *e;
}

}  // namespace

namespace db2 {

// Fills the start sets in order of dependence: the later ones are copies of earlier ones with
// kinds added. A kind added to NonReserved after IdentifierStart has been filled would not reach
// IdentifierStart, PrimaryStart, ValueStart or the sets made from them.
GrammarSets::GrammarSets() {
    // Every keyword before the grammar's own words is a name but the durations.
    NonReserved.AddRange(dbAVG, dbWITHIN);
    // Durations must not be names, or a labelled duration would have two readings: in SELECT 3
    // DAYS the word DAYS could be the unit or an alias of 3. As function names, DAY and its like
    // come back through DateTimeFunction.
    for (int i = 0; i < kDurations.Count(); ++i) {
        Duration.Add(kDurations[i]);
        NonReserved.Remove(kDurations[i]);
    }
    IdentifierStart = {dbIdentifier, dbQuotedIdentifier};
    IdentifierStart.Add(NonReserved);
    DateTimeFunction = {dbDAY, dbDAYS, dbHOUR, dbMICROSECOND, dbMINUTE, dbMONTH, dbSECOND, dbYEAR};
    ConstantWord = {dbNULL,           dbCURRENT_DATE,     dbCURRENT_PATH, dbCURRENT_SCHEMA,
                    dbCURRENT_SERVER, dbCURRENT_TIME,     dbCURRENT_TIMESTAMP, dbCURRENT_TIMEZONE,
                    dbCURRENT_USER,   dbSESSION_USER,     dbUSER,         dbSYSTEM_USER};
    // Only registers of a single word are collected. RPrimary uses the set to stop CURRENT DATE
    // from being read as a column CURRENT with the alias DATE. A register such as LOCK TIMEOUT has
    // two kinds and is left out.
    for (const Phrase& r : kRegisters)
        if (r.Kinds.size() == 1) OneWordRegister.Add(r.Kinds.front());
    ConstantStart = {dbInteger, dbReal, dbString, dbNationalString, dbHexNumber, dbDateTimeEscape, dbCURRENT, dbCLIENT};
    ConstantStart.Add(ConstantWord);
    // The kinds that can begin an operand without a sign. The durations come in through
    // DateTimeFunction, since DAY(X) is a value although DAY is no name.
    PrimaryStart = IdentifierStart;
    PrimaryStart.Add(ConstantStart).Add(DateTimeFunction).Add(dbLParen).Add(dbQuestion).Add(dbColon);
    ValueStart = PrimaryStart;
    ValueStart.Add(kPrefixFirst);
    FunctionStart = IdentifierStart;
    FunctionStart.Add(DateTimeFunction);
    // A select item can start like a value or be a lone '*'. The '*' must not go into ValueStart
    // itself, which also opens function arguments and VALUES rows, where '*' is no value.
    SelectItemStart = ValueStart;
    SelectItemStart.Add(dbStar);
    StandardTypeStart = {dbDOUBLE,   dbTIME,  dbFLOAT, dbNUMERIC, dbDECIMAL, dbCHARACTER, dbINTERVAL,
                         dbVARCHAR,  dbNATIONAL, dbTIMESTAMP, dbNCHAR, dbDEC, dbBIT, dbCHAR};
    TableSourceStart = IdentifierStart;
    TableSourceStart.Add(dbLParen);
    // The complement of ALL and DISTINCT. It starts the alternative of RQuerySpecification that
    // reads no mode word, so that this path is dropped as soon as a mode word stands there.
    NoModeWord.AddRange(0, TvtKindSet::MaxKind - 1).Remove(dbALL).Remove(dbDISTINCT);
}

// Built on the first call and then shared, unchanged, by the parsers. The constructor reads
// kDurations, kRegisters and kPrefixFirst, so the first call has to come after the tables of this
// file are initialised.
const GrammarSets& Sets() {
    static const GrammarSets sets;
    return sets;
}

const TvtStandardKinds& Kinds() {
    static const TvtStandardKinds kinds = [] {
        // Designated initialisers must follow the order in which TvtStandardKinds declares its
        // members; a new one belongs at its declared place, not at the end.
        TvtStandardKinds k{.LParen = dbLParen, .RParen = dbRParen, .Comma = dbComma, .Eq = dbEq,
                           .Question = dbQuestion, .Colon = dbColon, .Integer = dbInteger,
                           .All = dbALL, .And = dbAND, .Any = dbANY, .As = dbAS, .Between = dbBETWEEN, .By = dbBY,
                           .Case = dbCASE, .Cross = dbCROSS, .Else = dbELSE, .End = dbEND, .Escape = dbESCAPE,
                           .Exists = dbEXISTS, .False = dbFALSE, .Full = dbFULL, .Group = dbGROUP, .In = dbIN,
                           .Inner = dbINNER, .Is = dbIS, .Join = dbJOIN, .Left = dbLEFT, .Like = dbLIKE, .Not = dbNOT,
                           .Null = dbNULL, .On = dbON, .Or = dbOR, .Order = dbORDER, .Outer = dbOUTER,
                           .Right = dbRIGHT, .Select = dbSELECT, .Some = dbSOME, .Then = dbTHEN, .True = dbTRUE,
                           .When = dbWHEN, .Char = dbCHAR, .Character = dbCHARACTER, .Dec = dbDEC,
                           .Decimal = dbDECIMAL, .Double = dbDOUBLE, .Float = dbFLOAT, .National = dbNATIONAL,
                           .NChar = dbNCHAR, .Numeric = dbNUMERIC, .Precision = dbPRECISION, .Time = dbTIME,
                           .Timestamp = dbTIMESTAMP, .Varchar = dbVARCHAR, .Varying = dbVARYING, .Bit = dbBIT,
                           .With = dbWITH, .Zone = dbZONE};
        k.SetOperators = {dbUNION, dbEXCEPT, dbINTERSECT};
        k.Comparisons = {dbEq, dbNe, dbBangEq, dbLe, dbBangGt, dbLt, dbGe, dbBangLt, dbGt};
        // Kinds calls Sets while it is being built. Sets must never call Kinds in return, because
        // entering the initialisation of a local static again from within itself is undefined.
        k.IdentifierStart = Sets().IdentifierStart;
        k.ValueStart = Sets().ValueStart;
        k.TableSourceStart = Sets().TableSourceStart;
        // Has to be the last step, once the words and the sets are in place. The grammar below
        // also reads QueryStart, SelectStart, ObjectAliasStart and TypeWordStart, which are not
        // assigned here.
        k.Complete();
        return k;
    }();
    return kinds;
}

}  // namespace db2

DB2Parser::DB2Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TvtStandardParser(scanner, context, Kinds()) {}

// ---- entries

void DB2Parser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
// The entries come in pairs. A Build entry replays what the Recognize entry of the same name
// recorded, so both must lead to the same rule, and Build has nothing to replay until recognition
// has succeeded.
std::unique_ptr<TastNode> DB2Parser::BuildSelectStatement() { return BSelectStatement(); }
void DB2Parser::RecognizeQualifiedName(L& l) { RObjectName(l); }
std::unique_ptr<TSQLQualifiedName> DB2Parser::BuildQualifiedName() { return BObjectName(); }
void DB2Parser::RecognizeExpression(L& l) { RValue(l); }
std::unique_ptr<TastNode> DB2Parser::BuildExpression() { return BValue(); }
void DB2Parser::RecognizeSelectItem(L& l) { RSelectItem(l); }
std::unique_ptr<TastNode> DB2Parser::BuildSelectItem() { return BSelectItem(); }
void DB2Parser::RecognizeCondition(L& l) { RCondition(l); }
std::unique_ptr<TastNode> DB2Parser::BuildCondition() { return BCondition(); }
void DB2Parser::RecognizeFromSource(L& l) { RTableSource(l); }
std::unique_ptr<TastNode> DB2Parser::BuildFromSource() { return BTableSource(); }

// Identifier = identifier | quoted-identifier | a non-reserved keyword
void DB2Parser::RecognizeIdentifier(L& l) { ExpectInSet(l, Sets().IdentifierStart); }

// A quoted identifier is stored without its quotes and flagged as quoted, so "Order Date" becomes
// the text Order Date. Other names, non-reserved keywords included, keep the spelling of the
// token, as they are names here and not keywords.
std::unique_ptr<TastTokenIdentifier> DB2Parser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(Sets().IdentifierStart);
    if (t.Kind == dbQuotedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

// ---- statement

// [ WITH cte, ... ] QueryExpression [ ORDER BY ] [ FOR UPDATE [ OF ... ] | FOR READ | FETCH ONLY ]
// [ OPTIMIZE FOR n ROWS ] [ WITH RR | RS | CS | UR [ USE AND KEEP ... LOCKS ] ] [ ; ]
void DB2Parser::RSelectStatement(L& l) {
    // The kinds after the first name what must follow when the option is left out. Here a
    // statement without WITH has to go on with the start of a query, which drops a wrong path at
    // once instead of one rule later.
    Option(l, dbWITH, Kinds().QueryStart, [this](L& l) { RWithClause(l); });
    RQueryExpression(l);
    Option(l, dbORDER, [this](L& l) { ROrderByClause(l); });
    RStatementTail(l);
    Option(l, dbSemicolon, [this](L& l) { Expect(l, dbSemicolon); });
}

// Takes the answers in the order in which RSelectStatement asked: WITH, the query's own choices,
// ORDER BY, the tail, the semicolon. The semicolon leaves nothing in the tree, but its answer and
// its token must still be taken.
Node DB2Parser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    if (TakeOption()) st->WithClause.Set(BWithClause());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    BStatementTail(*st);
    if (TakeOption()) TakeToken(dbSemicolon);
    return st;
}

// Three independent options in a fixed order. FOR READ ONLY OPTIMIZE FOR 10 ROWS WITH UR is read
// whole, while the same clauses in another order are not. Each option records an answer even when
// its clause is absent, so BStatementTail takes three answers at this level in any case.
void DB2Parser::RStatementTail(L& l) {
    Option(l, dbFOR, [this](L& l) {
        Expect(l, dbFOR);
        Alternatives(l, {{dbUPDATE,
                          [this](L& l) {
                              Expect(l, dbUPDATE);
                              Option(l, dbOF, [this](L& l) {
                                  Expect(l, dbOF);
                                  RColumnName(l);
                                  Loop(l, dbComma, [this](L& l) {
                                      Expect(l, dbComma);
                                      RColumnName(l);
                                  });
                              });
                          }},
                         {{dbREAD, dbFETCH}, [this](L& l) {
                              ExpectOneOf(l, kReadOrFetch);
                              Expect(l, dbONLY);
                          }}});
    });
    Option(l, dbOPTIMIZE, [this](L& l) {
        Expect(l, dbOPTIMIZE);
        Expect(l, dbFOR);
        Expect(l, dbInteger);
        ExpectOneOf(l, kRowWords);
    });
    Option(l, dbWITH, [this](L& l) {
        Expect(l, dbWITH);
        ExpectOneOf(l, kLevels);
        Option(l, dbUSE, [this](L& l) {
            Expect(l, dbUSE);
            Expect(l, dbAND);
            Expect(l, dbKEEP);
            ExpectOneOf(l, kLockModes);
            Expect(l, dbLOCKS);
        });
    });
}

// The extender is asked for only inside an option that was taken. A statement without these
// clauses can thus be built when it has no DB2 extender, while one with such a clause throws.
void DB2Parser::BStatementTail(TastNode& statement) {
    TvtBaseSQLContext* c = GetContext();
    if (TakeOption()) {
        TakeToken(dbFOR);
        auto& ext = ExtenderOf<TDB2SQLSelectStatementExtender>(statement);
        if (TakeAlternative(2) == 0) {
            TakeToken(dbUPDATE);
            auto clause = Make<TDB2SQLForUpdateClause>(c);
            // Without OF the clause stays an empty list, which is how a plain FOR UPDATE is told
            // from FOR UPDATE OF with columns.
            if (TakeOption()) {
                TakeToken(dbOF);
                clause->Add(BColumnName());
                while (LoopAgain()) {
                    TakeToken(dbComma);
                    clause->Add(BColumnName());
                }
            }
            ext.ForClause.Set(std::move(clause));
        } else {
            // READ and FETCH share one alternative in the recogniser and part only here, by the
            // kind of the token. The word ONLY follows both, so it is taken after the branch.
            if (TakeOneOf(kReadOrFetch).Kind == dbREAD)
                ext.ForClause.Set(Make<TDB2SQLForReadOnlyClause>(c));
            else
                ext.ForClause.Set(Make<TDB2SQLForFetchOnlyClause>(c));
            TakeToken(dbONLY);
        }
    }
    if (TakeOption()) {
        TakeToken(dbOPTIMIZE);
        TakeToken(dbFOR);
        auto clause = Make<TDB2SQLOptimizeForClause>(c);
        clause->RowCount.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(dbInteger).Text));
        // ROW and ROWS are both accepted, and the token has to be taken, but which of them was
        // typed is not kept.
        TakeOneOf(kRowWords);
        ExtenderOf<TDB2SQLSelectStatementExtender>(statement).OptimizeFor.Set(std::move(clause));
    }
    if (TakeOption()) {
        TakeToken(dbWITH);
        auto clause = Make<TDB2SQLIsolationClause>(c);
        // The level passes through Written, so the tree holds its fixed spelling and not the typed
        // one. The lock mode below is treated likewise.
        clause->Level.Set(TastToken::CreateWithText<TastTokenKeyword>(c, Written(TakeOneOf(kLevels).Kind)));
        if (TakeOption()) {
            TakeToken(dbUSE);
            TakeToken(dbAND);
            TakeToken(dbKEEP);
            clause->LockMode.Set(TastToken::CreateWithText<TastTokenKeyword>(c, Written(TakeOneOf(kLockModes).Kind)));
            TakeToken(dbLOCKS);
        }
        ExtenderOf<TDB2SQLSelectStatementExtender>(statement).Isolation.Set(std::move(clause));
    }
}

// WITH name [ ( column, ... ) ] AS ( SubSelectStatement ), ...
void DB2Parser::RWithClause(L& l) {
    Expect(l, dbWITH);
    RCommonTableExpression(l);
    Loop(l, dbComma, [this](L& l) {
        Expect(l, dbComma);
        RCommonTableExpression(l);
    });
}

void DB2Parser::RCommonTableExpression(L& l) {
    RecognizeIdentifier(l);
    // A column list is optional, but without one the next token has to be AS. WITH T (A, B) AS (
    // takes the option, WITH T AS ( leaves it.
    Option(l, dbLParen, dbAS, [this](L& l) {
        Expect(l, dbLParen);
        RColumnNameList(l);
        Expect(l, dbRParen);
    });
    Expect(l, dbAS);
    Expect(l, dbLParen);
    RSubSelectStatement(l);
    Expect(l, dbRParen);
}

std::unique_ptr<TSQLWithClause> DB2Parser::BWithClause() {
    TvtBaseSQLContext* c = GetContext();
    auto with = Make<TSQLWithClause>(c);
    TakeToken(dbWITH);
    // On the first round the || stops before LoopAgain, because the recogniser reads the first
    // item outside its Loop and records no answer for it. With two items, LoopAgain is asked
    // twice: true for the second item, then false. Asking it on the first round as well would
    // shift the later answers. The other loops of this form rest on the same rule.
    for (bool first = true; first || LoopAgain(); first = false) {
        if (!first) TakeToken(dbComma);
        auto item = Make<TSQLWithClauseItem>(c);
        item->Name.Set(BuildIdentifier());
        if (TakeOption()) {
            TakeToken(dbLParen);
            item->ColumnAliases.Set(BColumnNameList());
            TakeToken(dbRParen);
        }
        TakeToken(dbAS);
        TakeToken(dbLParen);
        item->Statement.Set(BSubSelectStatement());
        TakeToken(dbRParen);
        with->Add(std::move(item));
    }
    return with;
}

// Identifier { ',' Identifier }
void DB2Parser::RColumnNameList(L& l) {
    RecognizeIdentifier(l);
    Loop(l, dbComma, [this](L& l) {
        Expect(l, dbComma);
        RecognizeIdentifier(l);
    });
}

// The names are wrapped as alias expressions, the type that the ColumnAliases members take. Common
// table expressions and FROM sources both use this list.
std::unique_ptr<TastAliasExpressionsList> DB2Parser::BColumnNameList() {
    auto list = Make<TastAliasExpressionsList>(GetContext());
    for (bool first = true; first || LoopAgain(); first = false) {
        if (!first) TakeToken(dbComma);
        auto alias = Make<TSQLAliasExpression>(GetContext());
        alias->Name.Set(BuildIdentifier());
        list->Add(std::move(alias));
    }
    return list;
}

// ORDER BY Value [ ASC | DESC ] [ NULLS FIRST | LAST ], ...
void DB2Parser::ROrderByClause(L& l) {
    Expect(l, dbORDER);
    Expect(l, dbBY);
    ROrderByItem(l);
    Loop(l, dbComma, [this](L& l) {
        Expect(l, dbComma);
        ROrderByItem(l);
    });
}

void DB2Parser::ROrderByItem(L& l) {
    RValue(l);
    // Direction and NULLS order are separate options, so A NULLS LAST needs no ASC or DESC before
    // it. Each item records two answers, taken in this order by BOrderByClause.
    Option(l, {dbASC, dbDESC}, [this](L& l) { ExpectOneOf(l, kOrderKinds); });
    Option(l, dbNULLS, [this](L& l) {
        Expect(l, dbNULLS);
        ExpectOneOf(l, kNullsOrder);
    });
}

std::unique_ptr<TSQLOrderByClause> DB2Parser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(dbORDER);
    for (bool first = true; first || LoopAgain(); first = false) {
        // ORDER is taken before the loop and BY inside it: the first round consumes BY where the
        // later ones consume a comma.
        TakeToken(first ? dbBY : dbComma);
        Node expr = BValue();
        // The && matters: the direction token may be taken only when the option was. ASC and no
        // direction both give false, so a typed ASC is not kept.
        const bool descending = TakeOption() && TakeOneOf(kOrderKinds).Kind == dbDESC;
        unsigned char nulls = TSQLOrderByItem::onNone;
        if (TakeOption()) {
            TakeToken(dbNULLS);
            nulls = TakeOneOf(kNullsOrder).Kind == dbFIRST ? TSQLOrderByItem::onFirst : TSQLOrderByItem::onLast;
        }
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending, nulls));
    }
    return order;
}

// ---- one SELECT

// SELECT [ ALL | DISTINCT ] SelectList FROM [ SourceChain ] [ WHERE c ] [ GROUP BY ... ] [ HAVING c ]
// [ ORDER BY ... FetchFirst | FetchFirst ]: a SELECT's own ORDER BY comes only before FETCH FIRST.
void DB2Parser::RQuerySpecification(L& l) {
    // Reads the clauses in their fixed order, each as an option, so that an absent clause still
    // leaves an answer for BQuerySpecification. Only SELECT and FROM are required words here.
    const GrammarSets& s = Sets();
    Expect(l, dbSELECT);
    // ALL and DISTINCT before the list are its mode, never a column.
    Alternatives(l, {{s.NoModeWord, [](L&) {}},
                     {dbALL, [this](L& l) { Expect(l, dbALL); }},
                     {dbDISTINCT, [this](L& l) { Expect(l, dbDISTINCT); }}});
    RSelectList(l);
    Expect(l, dbFROM);
    // The word FROM is required, but the sources after it are not: SELECT A FROM is accepted.
    // BQuerySpecification then stores a FROM clause without sources.
    Option(l, s.TableSourceStart, [this](L& l) { RTableReference(l); });
    Option(l, dbWHERE, [this](L& l) {
        Expect(l, dbWHERE);
        RCondition(l);
    });
    Option(l, dbGROUP, [this](L& l) { RGroupByClause(l); });
    Option(l, dbHAVING, [this](L& l) {
        Expect(l, dbHAVING);
        RCondition(l);
    });
    Option(l, {dbORDER, dbFETCH}, [this](L& l) {
        // An ORDER BY taken here must end in FETCH FIRST. For SELECT A FROM T ORDER BY A this path
        // fails at RFetchFirst, and the path that left the outer option gives the ORDER BY to the
        // statement. For ORDER BY A FETCH FIRST 5 ROWS ONLY only this path survives, and the
        // SELECT owns the ORDER BY.
        Option(l, dbORDER, dbFETCH, [this](L& l) { ROrderByClause(l); });
        RFetchFirst(l);
    });
}

std::unique_ptr<TSQLSubQueryExpression> DB2Parser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    TakeToken(dbSELECT);
    // The number is the position in the recogniser's list of alternatives: 0 for no mode word, 1
    // for ALL, 2 for DISTINCT. Reordering that list means renumbering these cases.
    switch (TakeAlternative(3)) {
        case 1:
            TakeToken(dbALL);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 2:
            TakeToken(dbDISTINCT);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        default: break;
    }
    // BSelectList returns a TSQLSelectItems on both of its paths, and the unchecked cast depends
    // on that. The release hands the ownership to the new pointer without a gap in which an
    // exception could lose the node.
    q->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(BSelectList().release())));
    auto from = Make<TSQLFromClause>(c);
    TakeToken(dbFROM);
    if (TakeOption()) BTableReference(*from);
    q->From.Set(std::move(from));
    if (TakeOption()) {
        TakeToken(dbWHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption())
        q->GroupBy.Set(std::unique_ptr<TSQLGroupByList>(static_cast<TSQLGroupByList*>(BGroupByClause().release())));
    if (TakeOption()) {
        TakeToken(dbHAVING);
        q->Having.Set(BCondition());
    }
    // Two nested answers: the outer one says that FETCH FIRST is present, the inner one that an
    // ORDER BY stands before it. The ORDER BY goes into the select node and the row limit into its
    // DB2 extender.
    if (TakeOption()) {
        if (TakeOption()) q->OrderBy.Set(BOrderByClause());
        auto fetch = BFetchFirst();
        ExtenderOf<TDB2SubQuerySelectExpressionExtender>(*q).FetchFirst.Set(
            std::unique_ptr<TSQLFetchFirst>(static_cast<TSQLFetchFirst*>(fetch.release())));
    }
    return q;
}

// FETCH ( FIRST | NEXT ) [ integer ] ( ROW | ROWS ) ONLY
void DB2Parser::RFetchFirst(L& l) {
    Expect(l, dbFETCH);
    Alternatives(l, {{dbFIRST, [this](L& l) { Expect(l, dbFIRST); }},
                     {dbIdentifier, [this](L& l) {
                          // NEXT is no keyword of DB2's: the word is told by its text.
                          DropPaths(l, [this](int next) { return !Utf8SameText(GetScanner().GetToken(next).Text, "next"); });
                          // DropPaths removes a path when its test is true, so a path that gets
                          // here has an identifier spelled "next". FETCH ABC 5 ROWS ONLY loses its
                          // last path just before.
                          Expect(l, dbIdentifier);
                      }}});
    // The count may be missing, and then ROW or ROWS has to follow directly. FETCH FIRST ROW ONLY
    // is built with RowCount unset, not with a count of 1.
    Option(l, dbInteger, {dbROW, dbROWS}, [this](L& l) { Expect(l, dbInteger); });
    ExpectOneOf(l, kRowWords);
    Expect(l, dbONLY);
}

Node DB2Parser::BFetchFirst() {
    TvtBaseSQLContext* c = GetContext();
    auto fetch = Make<TSQLFetchFirst>(c);
    TakeToken(dbFETCH);
    if (TakeAlternative(2) == 0) {
        TakeToken(dbFIRST);
    } else {
        TakeToken(dbIdentifier);
        // Next remembers which of the two words was typed, as both mean the same row limit.
        fetch->Next = true;
    }
    if (TakeOption()) fetch->RowCount.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(dbInteger).Text));
    TakeOneOf(kRowWords);
    TakeToken(dbONLY);
    return fetch;
}

// ---- select list

void DB2Parser::RSelectList(L& l) {
    // The whole list is optional, so SELECT FROM T passes. The builder returns an empty list for
    // it and not null.
    Option(l, Sets().SelectItemStart, [this](L& l) {
        RSelectItem(l);
        Loop(l, dbComma, [this](L& l) {
            Expect(l, dbComma);
            RSelectItem(l);
        });
    });
}

Node DB2Parser::BSelectList() {
    auto items = Make<TSQLSelectItems>(GetContext());
    if (!TakeOption()) return items;
    // The qualified call goes to the Add of TastNodeWithList, whatever Add functions
    // TSQLSelectItems declares itself.
    items->TastNodeWithList::Add(BSelectItem());
    while (LoopAgain()) {
        TakeToken(dbComma);
        items->TastNodeWithList::Add(BSelectItem());
    }
    return items;
}

// '*' | Identifier '=' Value | ObjectName '.*' | Value [ [ AS ] Identifier ]
void DB2Parser::RSelectItem(L& l) {
    const GrammarSets& s = Sets();
    // Three of the four alternatives can begin with a name, so they are followed together until a
    // later token decides. For T.* only the third survives, as the '.*' token ends neither a value
    // nor an alias. For A = B only the second does, because a value here cannot go on with '='.
    Alternatives(l, {{dbStar, [this](L& l) { Expect(l, dbStar); }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          // Tests the token after the next one before anything is read. Without it
                          // a path would be opened for each item that starts with a name, only to
                          // die at the missing '='.
                          Lookahead2(l, dbEq);
                          RecognizeIdentifier(l);
                          Expect(l, dbEq);
                          RValue(l);
                      }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          RObjectName(l);
                          Expect(l, dbDotStar);
                      }},
                     {s.ValueStart, [this](L& l) {
                          RValue(l);
                          Option(l, Kinds().ObjectAliasStart, [this](L& l) {
                              // AS belongs to the alias option and is an option of its own within
                              // it: A AS X records yes and yes, A X yes and no, A alone a single
                              // no. BSelectItem takes the second answer only after a first yes.
                              Option(l, dbAS, Sets().IdentifierStart, [this](L& l) { Expect(l, dbAS); });
                              RecognizeIdentifier(l);
                          });
                      }}});
}

Node DB2Parser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: TakeToken(dbStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto alias = Make<TSQLAliasEqualsExpression>(c);
            alias->Name.Set(BuildIdentifier());
            TakeToken(dbEq);
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            item->Alias.Set(std::move(alias));
            return item;
        }
        case 2: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BObjectName());
            TakeToken(dbDotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                if (TakeOption()) {
                    TakeToken(dbAS);
                    // Keeps the fact that AS was typed, so that it is not lost between reading and
                    // writing.
                    alias->AsWritten = 1;
                }
                alias->Name.Set(BuildIdentifier());
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// ---- names

namespace {
// The greatest number of parts, counting the name itself. The recogniser and the builder must be
// given the same limit, since it decides how many answers a name records.
constexpr int kObjectParts = 4, kColumnParts = 5;
}  // namespace

// Identifier [ '.' Identifier [ ... ] ]: at most `parts` parts. Each part is
// read only where a '.' follows the last one, so a name has one reading.
void DB2Parser::RNameParts(L& l, int parts) {
    // What may follow when no further part is read: any kind but a dot. With a dot ahead the
    // option cannot be left out, so A.B is never cut short after A. Past the limit of parts no
    // option is opened, and a further dot fails in the rule that comes next.
    static const TvtKindSet notDot = TvtKindSet().AddRange(0, TvtKindSet::MaxKind - 1).Remove(dbDot);
    RecognizeIdentifier(l);
    if (parts > 1)
        Option(l, dbDot, notDot, [this, parts](L& l) {
            Expect(l, dbDot);
            RNameParts(l, parts - 1);
        });
}

// The count is tested before TakeOption. A.B within a limit of four takes two answers, yes and no.
// A.B.C.D takes three times yes and then stops, as the recogniser opened no option after the
// fourth part; one more call would use up an answer that belongs to the next rule.
void DB2Parser::BNamePartsInto(TSQLQualifiedName& name, int parts) {
    name.AddPart(BuildIdentifier());
    // The last part possible records no option.
    for (int left = parts - 1; left > 0 && TakeOption(); --left) {
        TakeToken(dbDot);
        name.AddPart(BuildIdentifier());
    }
}

// A table, view, alias or function: server, database, schema and object.
void DB2Parser::RObjectName(L& l) { RNameParts(l, kObjectParts); }

std::unique_ptr<TSQLDatabaseObject> DB2Parser::BObjectName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    BNamePartsInto(*name, kObjectParts);
    return name;
}

// A column with up to four qualifiers.
void DB2Parser::RColumnName(L& l) { RNameParts(l, kColumnParts); }

std::unique_ptr<TSQLObjectColumn> DB2Parser::BColumnName() {
    auto column = Make<TSQLObjectColumn>(GetContext());
    BNamePartsInto(*column, kColumnParts);
    return column;
}

// Identifier { '.' Identifier }: the name of a function or of a user's type.
void DB2Parser::RQualifiedName(L& l) {
    // Unlike RNameParts this has no limit of parts and records repetitions, not options. A name
    // read by this rule can therefore be built only by BQualifiedName and not by BNamePartsInto.
    RecognizeIdentifier(l);
    Loop(l, dbDot, [this](L& l) {
        Expect(l, dbDot);
        RecognizeIdentifier(l);
    });
}

std::unique_ptr<TSQLQualifiedName> DB2Parser::BQualifiedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    name->AddPart(BuildIdentifier());
    while (LoopAgain()) {
        TakeToken(dbDot);
        name->AddPart(BuildIdentifier());
    }
    return name;
}

// ---- FROM sources

// '(' SourceChain ')' | DerivedTable | '(' VALUES ... ')' Correlation
// | TABLE '(' ObjectName '(' arguments ')' ')' [ alias ]
// | ObjectName [ alias ] [ TABLESAMPLE ... ] | ( ONLY | OUTER ) '(' ObjectName ')' [ alias ]
void DB2Parser::RTableSource(L& l) {
    const GrammarSets& s = Sets();
    // Several alternatives open on the same token and are followed together. After '(' comes a
    // join in brackets, a derived table or VALUES. After TABLE ( comes a query, or a function name
    // with its own brackets. The order of this list gives the case numbers in BTableSource.
    Alternatives(l, {{dbLParen,
                      [this](L& l) {
                          Expect(l, dbLParen);
                          RTableReference(l);
                          Expect(l, dbRParen);
                      }},
                     {{dbLATERAL, dbTABLE, dbLParen}, [this](L& l) { RDerivedTable(l); }},
                     {dbLParen,
                      [this](L& l) {
                          // Keeps this path only when VALUES follows the bracket, so that the
                          // other sources in brackets do not carry it along.
                          Lookahead2(l, dbVALUES);
                          Expect(l, dbLParen);
                          RValuesClause(l);
                          Expect(l, dbRParen);
                          RCorrelation(l);
                      }},
                     {dbTABLE,
                      [this](L& l) {
                          Expect(l, dbTABLE);
                          Expect(l, dbLParen);
                          RObjectName(l);
                          Expect(l, dbLParen);
                          RArguments(l);
                          Expect(l, dbRParen);
                          Expect(l, dbRParen);
                          ROptionalAlias(l);
                      }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          RObjectName(l);
                          ROptionalAlias(l);
                          // The sample comes after the alias: T AS X TABLESAMPLE SYSTEM (10). Only
                          // this alternative has it, so a source in the form ONLY (T) takes no
                          // sample.
                          Option(l, dbTABLESAMPLE, [this](L& l) { RTableSample(l); });
                      }},
                     {{dbONLY, dbOUTER}, [this](L& l) {
                          ExpectOneOf(l, kScopes);
                          Expect(l, dbLParen);
                          RObjectName(l);
                          Expect(l, dbRParen);
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> DB2Parser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(6)) {
        case 0: {
            TakeToken(dbLParen);
            auto group = Make<TSQLFromGroup>(c);
            BTableReference(*group);
            TakeToken(dbRParen);
            return group;
        }
        case 1: return BDerivedTable();
        case 2: {
            auto values = Make<TSQLFromNodesList>(c);
            // VALUES has no source class of its own here. Its brackets and rows are put into a
            // plain node list in the order in which they are to be written, which is why each
            // symbol is added next to the token it stands for.
            TastNodeWithList& nodes = values->EnsureNode();
            TakeToken(dbLParen);
            nodes.AddSymbol("(");
            nodes.AddNode(BValuesClause());
            TakeToken(dbRParen);
            nodes.AddSymbol(")");
            // BCorrelation does two jobs: it sets the alias on the source and returns the column
            // names, null when there are none. The alias tokens come first, so the call has to
            // stand after the closing bracket was taken.
            values->ColumnAliases.Set(BCorrelation(*values));
            return values;
        }
        case 3: {
            auto f = Make<TSQLFromFunction>(c);
            TakeToken(dbTABLE);
            TakeToken(dbLParen);
            f->SetName(BObjectName());
            TakeToken(dbLParen);
            f->Arguments.Set(BArguments());
            TakeToken(dbRParen);
            // Two closing brackets: the first ends the arguments, the second the TABLE ( round the
            // call.
            TakeToken(dbRParen);
            BOptionalAlias(*f);
            return f;
        }
        case 4: {
            auto o = Make<TSQLFromObject>(c);
            o->SetName(BObjectName());
            BOptionalAlias(*o);
            // The extender is touched only when a sample was read, so a plain table reference does
            // not depend on it.
            if (TakeOption()) ExtenderOf<TDB2SQLFromObjectExtender>(*o).TableSample.Set(BTableSample());
            return o;
        }
        default: {
            auto o = Make<TSQLFromObject>(c);
            // The scope word is taken first, as it stands before the bracket. It goes to the
            // extender, while the name and the alias are stored as for any table.
            const int scope = TakeOneOf(kScopes).Kind;
            ExtenderOf<TDB2SQLFromObjectExtender>(*o).Scope.Set(
                TastToken::CreateWithText<TastTokenKeyword>(c, Written(scope)));
            TakeToken(dbLParen);
            o->SetName(BObjectName());
            TakeToken(dbRParen);
            BOptionalAlias(*o);
            return o;
        }
    }
}

// [ ( LATERAL | TABLE ) [ RETURN ... WITHIN ] ] '(' SubSelectStatement ')' Correlation
void DB2Parser::RDerivedTable(L& l) {
    Option(l, {dbLATERAL, dbTABLE}, dbLParen, [this](L& l) {
        ExpectOneOf(l, kDerivedPrefixes);
        // This option lies inside the one for LATERAL or TABLE, so RETURN is never read without
        // such a word before it. BDerivedTable has to ask in the same nesting.
        Option(l, dbRETURN, dbLParen, [this](L& l) {
            RFederatedClause(l);
            Expect(l, dbWITHIN);
        });
    });
    // Only a run of brackets that ends in SELECT opens a query here.
    LookaheadPastRun(l, dbLParen, Kinds().SelectStart);
    // The lookahead has counted past the opening brackets without consuming any. Only this first
    // one belongs to the derived table; further ones are left to RSubSelectStatement.
    Expect(l, dbLParen);
    RSubSelectStatement(l);
    Expect(l, dbRParen);
    RCorrelation(l);
}

std::unique_ptr<TSQLFromSource> DB2Parser::BDerivedTable() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLFromQuery>(c);
    if (TakeOption()) {
        auto& ext = ExtenderOf<TDB2SQLFromQueryExtender>(*q);
        ext.Prefix.Set(TastToken::CreateWithText<TastTokenKeyword>(c, Written(TakeOneOf(kDerivedPrefixes).Kind)));
        if (TakeOption()) {
            ext.Federated.Set(BFederatedClause());
            TakeToken(dbWITHIN);
        }
    }
    TakeToken(dbLParen);
    q->Statement.Set(BSubSelectStatement());
    TakeToken(dbRParen);
    q->ColumnAliases.Set(BCorrelation(*q));
    return q;
}

// [ AS ] Identifier [ '(' column, ... ')' ]: a derived table's or a VALUES
// source's correlation name is not optional.
void DB2Parser::RCorrelation(L& l) {
    RObjectAlias(l);
    Option(l, dbLParen, [this](L& l) {
        Expect(l, dbLParen);
        RColumnNameList(l);
        Expect(l, dbRParen);
    });
}

// Returns the columns instead of storing them, because the alias goes into the common base of the
// sources while ColumnAliases is set by the caller on its own type. Null means that no list was
// typed.
std::unique_ptr<TastAliasExpressionsList> DB2Parser::BCorrelation(TSQLFromSource& source) {
    BObjectAlias(source);
    if (!TakeOption()) return nullptr;
    TakeToken(dbLParen);
    auto columns = BColumnNameList();
    TakeToken(dbRParen);
    return columns;
}

// RETURN DATA UNTIL FEDERATED SQLSTATE [ VALUE ] string [ SQLCODE n { , n } ], ...
void DB2Parser::RFederatedClause(L& l) {
    Expect(l, dbRETURN);
    Expect(l, dbDATA);
    Expect(l, dbUNTIL);
    // One FEDERATED entry, kept as a lambda because it is read once before the loop and once for
    // each comma within it.
    auto clause = [this](L& l) {
        Expect(l, dbFEDERATED);
        Expect(l, dbSQLSTATE);
        Option(l, dbVALUE, kStringFirst, [this](L& l) { Expect(l, dbVALUE); });
        ExpectOneOf(l, kStrings);
        Option(l, dbSQLCODE, [this](L& l) {
            Expect(l, dbSQLCODE);
            Expect(l, dbInteger);
            Loop(l, dbComma, [this](L& l) {
                // A comma can continue the SQLCODE numbers or begin the next FEDERATED entry, and
                // the token behind it decides. In SQLCODE 1, 2, FEDERATED the first comma stays in
                // this loop, while the second ends it and is read by the outer one.
                Lookahead2(l, dbInteger);
                Expect(l, dbComma);
                Expect(l, dbInteger);
            });
        });
    };
    clause(l);
    Loop(l, dbComma, [this, &clause](L& l) {
        Expect(l, dbComma);
        clause(l);
    });
}

// Builds a flat list of words and symbols in writing order, without classes of its own. Each
// FEDERATED entry is a list within it, and the commas between entries belong to the outer list,
// those between codes to the inner one.
std::unique_ptr<TastNodeWithList> DB2Parser::BFederatedClause() {
    TvtBaseSQLContext* c = GetContext();
    auto clause = Make<TastNodeWithList>(c);
    TakeToken(dbRETURN);
    TakeToken(dbDATA);
    TakeToken(dbUNTIL);
    clause->AddKeyword("Return");
    clause->AddKeyword("Data", true, 2);
    clause->AddKeyword("Until", true, 2);
    clause->AddSpace(2);
    for (bool first = true; first || LoopAgain(); first = false) {
        if (!first) {
            TakeToken(dbComma);
            clause->AddSymbol(",");
            clause->AddSpace(2);
        }
        auto error = Make<TastNodeWithList>(c);
        TakeToken(dbFEDERATED);
        TakeToken(dbSQLSTATE);
        error->AddKeyword("Federated");
        error->AddKeyword("SQLState", true, 2);
        error->AddSpace(2);
        if (TakeOption()) {
            TakeToken(dbVALUE);
            error->AddKeyword("Value");
            error->AddSpace(2);
        }
        error->Add(TastToken::CreateWithText<TastTokenString>(c, TakeOneOf(kStrings).Text));
        error->AddSpace(2);
        if (TakeOption()) {
            TakeToken(dbSQLCODE);
            error->AddKeyword("SQLCode");
            error->AddNumber(TakeToken(dbInteger).Text, true, 2);
            while (LoopAgain()) {
                TakeToken(dbComma);
                error->AddSymbol(",");
                error->AddNumber(TakeToken(dbInteger).Text, true, 2);
            }
        }
        clause->AddNode(std::move(error));
    }
    return clause;
}

// TABLESAMPLE ( BERNOULLI | SYSTEM ) '(' Value ')' [ REPEATABLE '(' Value ')' ]
void DB2Parser::RTableSample(L& l) {
    Expect(l, dbTABLESAMPLE);
    ExpectOneOf(l, kSampleMethods);
    // Shared by the sample size and the REPEATABLE seed, which have the same form: one value in
    // brackets.
    auto bracketed = [this](L& l) {
        Expect(l, dbLParen);
        RValue(l);
        Expect(l, dbRParen);
    };
    bracketed(l);
    Option(l, dbREPEATABLE, [this, &bracketed](L& l) {
        Expect(l, dbREPEATABLE);
        bracketed(l);
    });
}

std::unique_ptr<TastNodeWithList> DB2Parser::BTableSample() {
    auto sample = Make<TastNodeWithList>(GetContext());
    // Takes each token and adds its written form at once, so the list keeps the order of the
    // source. It appends to sample, so the keyword before the bracket has to be added before the
    // call.
    auto bracketed = [&] {
        TakeToken(dbLParen);
        sample->AddSymbol("(");
        sample->AddNode(BValue());
        TakeToken(dbRParen);
        sample->AddSymbol(")");
    };
    TakeToken(dbTABLESAMPLE);
    sample->AddKeyword("TableSample");
    sample->AddSpace(2);
    if (TakeOneOf(kSampleMethods).Kind == dbBERNOULLI) {
        sample->AddKeyword("Bernoulli");
        sample->AddSpace(2);
    } else {
        sample->AddKeyword("System");
    }
    bracketed();
    if (TakeOption()) {
        TakeToken(dbREPEATABLE);
        sample->AddSpace(2);
        sample->AddKeyword("Repeatable");
        bracketed();
    }
    return sample;
}

// VALUES Row { ',' Row }, a row one value or values in brackets. A row of one
// value in brackets is read only as that value in brackets, which it is too.
void DB2Parser::RValuesClause(L& l) {
    auto row = [this](L& l) {
        Alternatives(l, {{Sets().ValueStart, [this](L& l) { RValue(l); }},
                         {dbLParen, [this](L& l) {
                              Expect(l, dbLParen);
                              RValue(l);
                              // The comma is what separates the two row forms. In (1) the second
                              // form fails here, which leaves the value in brackets; in (1, 2) the
                              // first form fails at the comma. Each row thus has one reading.
                              Expect(l, dbComma);
                              RExpressionList(l);
                              Expect(l, dbRParen);
                          }}});
    };
    Expect(l, dbVALUES);
    row(l);
    Loop(l, dbComma, [this, &row](L& l) {
        Expect(l, dbComma);
        row(l);
    });
}

std::unique_ptr<TastNodeWithList> DB2Parser::BValuesClause() {
    TvtBaseSQLContext* c = GetContext();
    auto values = Make<TastNodeWithList>(c);
    TakeToken(dbVALUES);
    values->AddKeyword("Values");
    values->AddSpace(2);
    for (bool first = true; first || LoopAgain(); first = false) {
        if (!first) {
            TakeToken(dbComma);
            values->AddSymbol(",");
            values->AddSpace(2);
        }
        auto row = Make<TastNodeWithList>(c);
        if (TakeAlternative(2) == 0) {
            row->AddNode(BValue());
        } else {
            TakeToken(dbLParen);
            row->AddSymbol("(");
            // The value before the first comma is built apart from the others, as the recogniser
            // reads it outside RExpressionList. For (1, 2, 3) the list that follows holds 2 and 3.
            row->AddNode(BValue());
            TakeToken(dbComma);
            std::unique_ptr<TSQLExpressionsList> rest = BExpressionList();
            // Extract(0) moves the nodes out one by one from the front, which keeps their order
            // and hands over their ownership. The emptied list is then dropped.
            while (rest->GetCount() > 0) {
                row->AddSymbol(",");
                row->AddNode(rest->Extract(0), true, 2);
            }
            TakeToken(dbRParen);
            row->AddSymbol(")");
        }
        values->AddNode(std::move(row));
    }
    return values;
}

// ---- values

// Multiplicative { ( '+' | '-' | '||' | CONCAT ) Multiplicative }, left to right
void DB2Parser::RValue(L& l) {
    // The reading is filed under MemoValue, so another rule must not use that key for its own
    // body. The weakest operators are read at this level and the stronger ones below it, which
    // gives A + B * C the tree A + (B * C).
    Memo(l, MemoValue, [this](L& l) {
        RMultiplicative(l);
        Loop(l, kAdditiveFirst, [this](L& l) {
            ExpectOneOf(l, kAdditiveOps);
            RMultiplicative(l);
        });
    });
}

void DB2Parser::RMultiplicative(L& l) {
    RPrefix(l);
    Loop(l, kMultiplicativeFirst, [this](L& l) {
        ExpectOneOf(l, kMultiplicativeOps);
        RPrefix(l);
    });
}

void DB2Parser::RPrefix(L& l) {
    Alternatives(l, {{kPrefixFirst,
                      [this](L& l) {
                          // A sign applies to a whole prefix expression, so signs can be stacked:
                          // - - 5 nests one prefix in another. Signs bind more tightly than '*',
                          // so -A * B is (-A) * B.
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, kPrefixOps);
                              RPrefix(l);
                          });
                      }},
                     {Sets().PrimaryStart, [this](L& l) { RLabeledDuration(l); }}});
}

// Builds a left-leaning tree: what has been read so far becomes the left side of the next
// operator. For 10 - 3 - 2 the result is first 10, then 10 - 3, then (10 - 3) - 2. Building the
// right side by recursion would give 10 - (3 - 2).
Node DB2Parser::BValue() {
    Node result = BMultiplicative();
    while (LoopAgain()) {
        // The word CONCAT is written in its fixed spelling, while the symbols keep the text of
        // their token.
        const TvtToken& op = TakeOneOf(kAdditiveOps);
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   op.Kind == dbCONCAT ? "Concat" : op.Text);
        binary->Right.Set(BMultiplicative());
        result = std::move(binary);
    }
    return result;
}

Node DB2Parser::BMultiplicative() {
    Node result = BPrefix();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeOneOf(kMultiplicativeOps).Text);
        binary->Right.Set(BPrefix());
        result = std::move(binary);
    }
    return result;
}

Node DB2Parser::BPrefix() {
    // Alternative 1 has no sign and leads straight to the operand.
    if (TakeAlternative(2) == 1) return BLabeledDuration();
    const std::string op = TakeOneOf(kPrefixOps).Text;
    // The node is made without an operand, which is set afterwards, because the operator's token
    // has to be taken before those of the operand.
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BPrefix());
    return prefix;
}

// Primary [ YEAR | YEARS | MONTH | ... | MICROSECONDS ]: 3 DAYS
void DB2Parser::RLabeledDuration(L& l) {
    RPrimary(l);
    // The unit binds to the primary directly before it, more tightly than any sign or operator: A
    // + 2 * 3 DAYS is A + (2 * (3 DAYS)). One unit is read at most.
    Option(l, Sets().Duration, [this](L& l) { ExpectInSet(l, Sets().Duration); });
}

Node DB2Parser::BLabeledDuration() {
    Node primary = BPrimary();
    if (!TakeOption()) return primary;
    auto duration = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = duration->EnsureNodes();
    nodes.AddNode(std::move(primary));
    // DAY and DAYS are separate kinds with separate rows in kWords, so singular and plural are
    // written as typed.
    nodes.AddKeyword(Written(TakeTokenInSet(Sets().Duration).Kind), true, 2);
    return duration;
}

// '(' Value ')' | Constant | ColumnName | FunctionCall [ OVER ... ] | '(' SubSelectStatement ')'
// | CASE ... | CAST '(' ... ')' | SUBSTRING '(' ... ')' | parameter
void DB2Parser::RPrimary(L& l) {
    const GrammarSets& s = Sets();
    // The alternatives overlap by design: a name can start a column or a call, and a bracket a
    // value or a query. Their paths run together until a token decides, and the drops inside keep
    // the number of paths low. The position in this list is the case number in BPrimary.
    Alternatives(l, {{dbLParen,
                      [this](L& l) {
                          Expect(l, dbLParen);
                          RValue(l);
                          Expect(l, dbRParen);
                      }},
                     {s.ConstantStart, [this](L& l) { RConstant(l); }},
                     {s.IdentifierStart,
                      [this](L& l) {
                          // A word the constant reads (NULL, USER, CURRENT DATE) is
                          // a column only when it is qualified or qualifies. CASE
                          // before WHEN begins a CASE, as DB2 reads it: as a column
                          // there it would go on as the next WHEN of a CASE round
                          // it, a reading that lives for every CASE nested in a
                          // THEN until their ENDs, so that nested CASEs cost the
                          // cube of their depth.
                          DropPaths(l, [this](int next) {
                              // The test looks at the next token and the one behind it. NULL alone
                              // is dropped as a column, but USER.NAME stays because of the dot.
                              // CURRENT DATE is dropped, while CURRENT + 1 keeps the column
                              // reading, as '+' is no register.
                              const int kind = KindAt(next), after = KindAt(next + 1);
                              if (Sets().ConstantWord.Contains(kind)) return after != dbDot;
                              if (kind == dbCASE) return after == dbWHEN;
                              return kind == dbCURRENT && Sets().OneWordRegister.Contains(after);
                          });
                          RColumnName(l);
                      }},
                     {s.FunctionStart, [this](L& l) { RFunctionCall(l); }},
                     {dbLParen,
                      [this](L& l) {
                          // Only a run of brackets that ends in SELECT opens a
                          // sub-query: the others are dropped before they are
                          // followed (deep brackets would multiply the paths).
                          LookaheadPastRun(l, dbLParen, Kinds().SelectStart);
                          Expect(l, dbLParen);
                          RSubSelectStatement(l);
                          Expect(l, dbRParen);
                      }},
                     {dbCASE, [this](L& l) { RCase(l); }},
                     {{dbCAST, dbSUBSTRING},
                      [this](L& l) {
                          // Without a bracket behind it, CAST or SUBSTRING is not taken as a call
                          // here and is left to the other alternatives.
                          Lookahead2(l, dbLParen);
                          Alternatives(l, {{dbCAST,
                                            [this](L& l) {
                                                Expect(l, dbCAST);
                                                Expect(l, dbLParen);
                                                RCallTail(l, spCast);
                                            }},
                                           {dbSUBSTRING, [this](L& l) {
                                                Expect(l, dbSUBSTRING);
                                                Expect(l, dbLParen);
                                                RCallTail(l, spSubstring);
                                            }}});
                      }},
                     {{dbQuestion, dbColon}, [this](L& l) { RParameter(l); }}});
}

Node DB2Parser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(8)) {
        case 0: {
            TakeToken(dbLParen);
            Node inner = BValue();
            TakeToken(dbRParen);
            // The brackets become a node of their own, so the tree keeps them even where the order
            // of the operators would not need them.
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: return BConstant();
        case 2: {
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(BColumnName());
            return e;
        }
        case 3: return BFunctionCall();
        case 4: {
            TakeToken(dbLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubSelectStatement());
            TakeToken(dbRParen);
            return e;
        }
        case 5: return BCase();
        case 6: {
            const bool cast = TakeAlternative(2) == 0;
            const TvtToken& word = TakeToken(cast ? dbCAST : dbSUBSTRING);
            auto name = Make<TSQLQualifiedName>(c);
            // The name is needed for calls in plain form, such as SUBSTRING(A, 1, 2). When
            // BCallTail finds AS or FROM after the first value, it builds the special node and
            // drops this name.
            name->AddPart(TastTokenIdentifier::CreateWith(c, false, word.Text));
            TakeToken(dbLParen);
            return BCallTail(std::move(name), cast ? spCast : spSubstring);
        }
        default: return BParameter();
    }
}

// A literal, CURRENT and a register, CLIENT and a word, or one of the
// register words of one token.
void DB2Parser::RConstant(L& l) {
    Alternatives(l, {{kConstantTokenFirst, [this](L& l) { ExpectOneOf(l, kConstantTokens); }},
                     {dbCURRENT,
                      [this](L& l) {
                          Expect(l, dbCURRENT);
                          // Some registers share their first word, as EXPLAIN MODE and EXPLAIN
                          // SNAPSHOT do, so the whole phrase is matched. The index of the phrase
                          // is what BConstant gets back.
                          ExpectPhrase(l, RegisterPhrases());
                      }},
                     {dbCLIENT, [this](L& l) {
                          Expect(l, dbCLIENT);
                          ExpectOneOf(l, kClientWords);
                      }}});
}

Node DB2Parser::BConstant() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    switch (TakeAlternative(3)) {
        case 0: {
            const TvtToken& t = TakeOneOf(kConstantTokens);
            switch (t.Kind) {
                case dbInteger:
                case dbReal:
                case dbHexNumber: k->AddNumber(t.Text); break;
                case dbString:
                case dbNationalString: k->Add(TastToken::CreateWithText<TastTokenString>(c, t.Text)); break;
                case dbDateTimeEscape: k->AddString(t.Text); break;
                case dbNULL: k->AddKeyword("Null"); break;
                // What is left are the words of kConstantTokens other than NULL, such as
                // CURRENT_DATE or USER, and each has a row in kWords.
                default: k->AddBuiltin(Written(t.Kind)); break;
            }
            break;
        }
        case 1: {
            TakeToken(dbCURRENT);
            k->AddBuiltin("Current");
            // The index counts the rows of kRegisters from 0: CURRENT DATE gives 4 and is written
            // as Current Date. The loop adds the words of longer registers one after another.
            for (const char* word : kRegisters[TakePhrase(RegisterPhrases())].Words) k->AddBuiltin(word, true, 2);
            break;
        }
        default:
            TakeToken(dbCLIENT);
            k->AddBuiltin("Client");
            k->AddBuiltin(Written(TakeOneOf(kClientWords).Kind), true, 2);
            break;
    }
    return k;
}

// ---- calls

// ( DateTimeFunctionName | QualifiedName ) '(' CallTail: CAST ( and
// SUBSTRING ( are read by their own alternative, plain calls included.
void DB2Parser::RFunctionCall(L& l) {
    const GrammarSets& s = Sets();
    // The date functions need an alternative of their own, because the durations were removed from
    // the names. The two start sets have no kind in common, so DAY(X) has one reading.
    Alternatives(l, {{s.DateTimeFunction, [this](L& l) { ExpectInSet(l, Sets().DateTimeFunction); }},
                     {s.IdentifierStart, [this](L& l) {
                          DropPaths(l, [this](int next) {
                              const int kind = KindAt(next);
                              // CAST and SUBSTRING directly before a bracket belong to RPrimary's
                              // own alternative; reading them here too would give one text two
                              // readings. A qualified name such as S.CAST stays, as its first
                              // token is S.
                              return (kind == dbCAST || kind == dbSUBSTRING) && KindAt(next + 1) == dbLParen;
                          });
                          RQualifiedName(l);
                      }}});
    Expect(l, dbLParen);
    RCallTail(l, spNone);
}

Node DB2Parser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name;
    if (TakeAlternative(2) == 0) {
        name = Make<TSQLQualifiedName>(c);
        // A date function gets a builtin name in fixed spelling, whereas BQualifiedName keeps
        // other function names as typed.
        name->AddBuiltin(Written(TakeTokenInSet(Sets().DateTimeFunction).Kind));
    } else {
        name = BQualifiedName();
    }
    TakeToken(dbLParen);
    return BCallTail(std::move(name), spNone);
}

// After the '(': '*' ')' | Value ( ( ',' Value )* ')' | the special form's rest )
// | ( ALL | DISTINCT ) [ Value { ',' Value } ] ')' | ')'; a call (not a CAST or
// a SUBSTRING ... FROM) may go on with OVER ( ... ). The first value is read
// once, whether the call or the special form takes it.
void DB2Parser::RCallTail(L& l, int special) {
    static const TvtKindSet none;
    static const TvtKindSet castFirst{dbAS}, substringFirst{dbFROM};
    // A plain call has an empty set here, which no token can match, so the special alternative is
    // never entered. It still holds its place in the list, and BCallTail can ask for one of two in
    // each case.
    const TvtKindSet& specialFirst = special == spCast ? castFirst : special == spSubstring ? substringFirst : none;
    // The common end of a plain call: its closing bracket, then an optional OVER. The special
    // forms do not use it and record no answer for OVER.
    auto callEnd = [this](L& l) {
        Expect(l, dbRParen);
        Option(l, dbOVER, [this](L& l) { ROver(l); });
    };
    Alternatives(l, {{dbStar,
                      [this, &callEnd](L& l) {
                          Expect(l, dbStar);
                          callEnd(l);
                      }},
                     {Sets().ValueStart,
                      [this, &specialFirst, &callEnd, special](L& l) {
                          RValue(l);
                          // The token after the first value decides: ',' or ')' makes it a plain
                          // call, AS a CAST, FROM a SUBSTRING. SUBSTRING(A, 1, 2) is thus an
                          // ordinary call, and SUBSTRING(A FROM 1 FOR 2) the special form.
                          Alternatives(l, {{{dbComma, dbRParen},
                                            [this, &callEnd](L& l) {
                                                Loop(l, dbComma, [this](L& l) {
                                                    Expect(l, dbComma);
                                                    RValue(l);
                                                });
                                                callEnd(l);
                                            }},
                                           {specialFirst, [this, special](L& l) {
                                                if (special == spCast) {
                                                    Expect(l, dbAS);
                                                    RDataType(l);
                                                } else {
                                                    Expect(l, dbFROM);
                                                    RValue(l);
                                                    Option(l, dbFOR, [this](L& l) {
                                                        Expect(l, dbFOR);
                                                        RValue(l);
                                                    });
                                                }
                                                Expect(l, dbRParen);
                                            }}});
                      }},
                     {{dbALL, dbDISTINCT},
                      [this, &callEnd](L& l) {
                          ExpectOneOf(l, kModeWords);
                          // The arguments are optional even after ALL or DISTINCT, so
                          // COUNT(DISTINCT) is accepted.
                          RArguments(l);
                          callEnd(l);
                      }},
                     {dbRParen, callEnd}});
}

// Replays RCallTail from just behind the opening bracket. A null call after the switch means that
// the arguments were collected but no node was made yet; only the form with '*' makes its node
// inside the switch.
Node DB2Parser::BCallTail(std::unique_ptr<TSQLQualifiedName> name, int special) {
    TvtBaseSQLContext* c = GetContext();
    TvtCallQuantifier quantifier = TvtCallQuantifier::None;
    std::unique_ptr<TSQLExpressionsList> arguments;
    Node call;
    switch (TakeAlternative(4)) {
        case 0: {
            // A call with '*' is an aggregate whatever its name, written as named.
            TakeToken(dbStar);
            auto agg = Make<TSQLExpressionAggregate>(c);
            agg->Name.Set(std::move(name));
            call = std::move(agg);
            break;
        }
        case 1: {
            Node first = BValue();
            // Asked directly after the first value, where the recogniser chose. The special forms
            // return from inside this branch: they take their own closing bracket, and as no OVER
            // was recorded for them, they must not reach the TakeOption at the end.
            if (TakeAlternative(2) == 1) {
                if (special == spCast) {
                    auto cast = Make<TSQLExpressionCast>(c);
                    cast->Operand.Set(std::move(first));
                    TakeToken(dbAS);
                    cast->TargetType.Set(BDataType());
                    TakeToken(dbRParen);
                    return cast;
                }
                auto substring = Make<TSQLExpressionFunctionSubString>(c);
                auto args = Make<TSQLExpressionsList>(c);
                args->Add(std::move(first));
                TakeToken(dbFROM);
                args->Add(BValue());
                if (TakeOption()) {
                    TakeToken(dbFOR);
                    args->Add(BValue());
                }
                TakeToken(dbRParen);
                substring->Arguments.Set(std::move(args));
                return substring;
            }
            arguments = Make<TSQLExpressionsList>(c);
            arguments->Add(std::move(first));
            while (LoopAgain()) {
                TakeToken(dbComma);
                arguments->Add(BValue());
            }
            break;
        }
        case 2:
            quantifier = TakeOneOf(kModeWords).Kind == dbDISTINCT ? TvtCallQuantifier::Distinct : TvtCallQuantifier::All;
            arguments = BArguments();
            break;
        default: break;
    }
    if (!call) {
        // The arguments may be null here, after empty brackets or a quantifier without values. The
        // name and the arguments are moved away and must not be used below.
        std::unique_ptr<TSQLExpressionItem> made = MakeCallExpression(c, std::move(name), quantifier, std::move(arguments));
        // Empty brackets stay empty: an aggregate without arguments writes '*'.
        if (auto* agg = dynamic_cast<TSQLExpressionAggregate*>(made.get()); agg && !agg->Argument)
            agg->Argument.Set(Make<TSQLExpressionsList>(c));
        call = std::move(made);
    }
    // The bracket is taken for the three plain forms together, after their arguments were built.
    // Then comes the answer for OVER, which callEnd recorded in the same order.
    TakeToken(dbRParen);
    if (!TakeOption()) return call;
    return BOver(std::move(call));
}

// [ Value { ',' Value } ]
void DB2Parser::RArguments(L& l) {
    Option(l, Sets().ValueStart, [this](L& l) { RExpressionList(l); });
}

std::unique_ptr<TSQLExpressionsList> DB2Parser::BArguments() {
    // Null stands for empty brackets, so callers need not tell an empty list from a missing one.
    if (!TakeOption()) return nullptr;
    return BExpressionList();
}

// OVER '(' [ PARTITION BY Value { ',' Value } ] [ ORDER BY ... ] ')': no frame.
void DB2Parser::ROver(L& l) {
    Expect(l, dbOVER);
    Expect(l, dbLParen);
    // PARTITION BY may be absent only before ORDER or the closing bracket, and ORDER BY only
    // before the bracket. OVER () passes with both left out.
    Option(l, dbPARTITION, {dbORDER, dbRParen}, [this](L& l) {
        Expect(l, dbPARTITION);
        Expect(l, dbBY);
        RExpressionList(l);
    });
    Option(l, dbORDER, dbRParen, [this](L& l) { ROrderByClause(l); });
    Expect(l, dbRParen);
}

// Wraps the finished call: the call becomes the first node of a list, and the OVER words follow in
// writing order.
Node DB2Parser::BOver(Node call) {
    auto olap = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = olap->EnsureNodes();
    nodes.AddNode(std::move(call));
    TakeToken(dbOVER);
    nodes.AddKeyword("Over", true, 2);
    TakeToken(dbLParen);
    nodes.AddSymbol("(", true, 2);
    // The answer is kept because it is needed twice: to build the list, and later to decide
    // whether a space has to part it from ORDER.
    const bool partition = TakeOption();
    if (partition) {
        TakeToken(dbPARTITION);
        TakeToken(dbBY);
        nodes.AddKeyword("Partition");
        nodes.AddKeyword("By", true, 2);
        std::unique_ptr<TSQLExpressionsList> list = BExpressionList();
        // Extract(0) empties the list from the front, so the values keep their order, and a comma
        // goes before each but the first.
        for (bool first = true; list->GetCount() > 0; first = false) {
            if (!first) nodes.AddSymbol(",");
            nodes.AddNode(list->Extract(0), true, 2);
        }
    }
    if (TakeOption()) {
        if (partition) nodes.AddSpace(2);
        // Only the written words are added here. The tokens ORDER and BY are still unread and are
        // taken inside BOrderByClause, so they must not be taken at this place.
        nodes.AddKeyword("Order");
        nodes.AddKeyword("By", true, 2);
        nodes.AddNode(BOrderByClause(), true, 2);
    }
    TakeToken(dbRParen);
    nodes.AddSymbol(")");
    return olap;
}

// ---- data types

// UserDefinedType | DOUBLE PRECISION | character types [ ( n ) ] | DECIMAL ...
// | TIME ... | INTERVAL qualifier. A type word alone is the user type of
// that name, as the full grammar reads it: the standard reading is taken
// only where more of the type follows.
void DB2Parser::RDataType(L& l) {
    // The types that are complete as a single word. Such a word also fits the first alternative as
    // a name, so the standard reading is dropped unless a token of "more" follows. CAST(A AS CHAR)
    // gives a user type CHAR, and CAST(A AS CHAR(10)) the standard type, since a name cannot go on
    // with a bracket there.
    static const TvtKindSet alone{dbCHAR,  dbCHARACTER, dbNCHAR, dbVARCHAR, dbFLOAT,
                                  dbDECIMAL, dbDEC,     dbNUMERIC, dbTIME,  dbTIMESTAMP};
    static const TvtKindSet more{dbLParen, dbVARYING, dbWITH};
    Alternatives(l, {{Sets().IdentifierStart, [this](L& l) { RQualifiedName(l); }},
                     {Sets().StandardTypeStart, [this](L& l) {
                          DropPaths(l, [this](int next) {
                              return alone.Contains(KindAt(next)) && !more.Contains(KindAt(next + 1));
                          });
                          Alternatives(l, {{Kinds().TypeWordStart, [this](L& l) { RStandardTypeWords(l); }},
                                           {dbINTERVAL, [this](L& l) { RInterval(l); }}});
                      }}});
}

std::unique_ptr<TSQLType> DB2Parser::BDataType() {
    TvtBaseSQLContext* c = GetContext();
    // Two choices, one within the other: a user type or a standard one, and for the latter, type
    // words or INTERVAL. The second question is asked only after the standard type was chosen, as
    // in the recogniser.
    if (TakeAlternative(2) == 0) {
        auto user = Make<TSQLTypeUser>(c);
        user->Name.Set(BQualifiedName());
        return user;
    }
    auto type = Make<TSQLTypeStandard>(c);
    if (TakeAlternative(2) == 0)
        BStandardTypeWordsInto(type->EnsureTokens());
    else
        BIntervalInto(type->EnsureTokens());
    return type;
}

// INTERVAL ( field [ ( n ) ] [ TO ( field | SECOND [ ( n ) ] ) ] | SECOND [ ( n [ , n ] ) ] ),
// a field being YEAR, MONTH, DAY, HOUR or MINUTE.
void DB2Parser::RInterval(L& l) {
    Expect(l, dbINTERVAL);
    // The leading field decides the rest. YEAR to MINUTE take one length and an optional TO part;
    // a leading SECOND takes up to two numbers and no TO. INTERVAL DAY(3) TO SECOND(6) goes
    // through the first alternative, INTERVAL SECOND(2, 6) through the second.
    Alternatives(l, {{kFieldFirst,
                      [this](L& l) {
                          ExpectOneOf(l, kFieldWords);
                          RLength(l, false);
                          Option(l, dbTO, [this](L& l) {
                              Expect(l, dbTO);
                              // After TO only SECOND may carry a length, so DAY TO HOUR(2) is not
                              // read.
                              Alternatives(l, {{kFieldFirst, [this](L& l) { ExpectOneOf(l, kFieldWords); }},
                                               {dbSECOND, [this](L& l) {
                                                    Expect(l, dbSECOND);
                                                    RLength(l, false);
                                                }}});
                          });
                      }},
                     {dbSECOND, [this](L& l) {
                          Expect(l, dbSECOND);
                          RLength(l, true);
                      }}});
}

// Appends to the token list of the type that BDataType made. The flag given to BLengthInto must
// equal the one given to RLength at the same place, as it decides whether a second number is
// possible.
void DB2Parser::BIntervalInto(TastNodeWithList& tokens) {
    TakeToken(dbINTERVAL);
    tokens.AddKeyword("Interval");
    tokens.AddSpace(2);
    if (TakeAlternative(2) == 1) {
        TakeToken(dbSECOND);
        tokens.AddKeyword("Second");
        BLengthInto(tokens, true);
        // A leading SECOND has no TO part, and the recogniser recorded no option for one. Going on
        // to the TakeOption below would use up a later rule's answer.
        return;
    }
    tokens.AddKeyword(Written(TakeOneOf(kFieldWords).Kind));
    BLengthInto(tokens, false);
    if (!TakeOption()) return;
    TakeToken(dbTO);
    tokens.AddSpace(2);
    tokens.AddKeyword("To", true, 2);
    tokens.AddSpace(2);
    if (TakeAlternative(2) == 0) {
        tokens.AddKeyword(Written(TakeOneOf(kFieldWords).Kind));
    } else {
        TakeToken(dbSECOND);
        tokens.AddKeyword("Second");
        BLengthInto(tokens, false);
    }
}
