/*
 * Parses the parts of a query whose grammar or node classes are InterBase's own and hands the rest
 * to the family parser, which it gives InterBase's token kinds and sets. The PLAN clause goes
 * through two matching passes: the R methods check the tokens and note each choice in the way
 * point list, and the B methods take those choices back in the same order while they build nodes.
 * The two halves of a pair must therefore change together. The Set and New methods are hooks that
 * supply InterBase's node classes and move finished clauses into the extender of their SELECT or
 * statement.
 */
#include "querybuilder/dialects/interbase/IBPars.h"

#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/interbase/vtIBNodes.h"

using namespace interbase;

namespace interbase {

// The entries are matched by position, so one added or removed here shifts the kinds after it. A
// -1 holds the place of a token InterBase does not have.
const TGrammarKinds& Kinds() {
    static const TGrammarKinds k = {
        ibInteger, ibReal, ibIdentifier, ibQuotedIdentifier, ibHexNumber, ibString, -1,
        ibSemicolon, ibComma, ibLParen, ibRParen, ibEq, ibPlus, ibMinus, ibConcat, ibStar, ibSlash, ibTilde,
        ibQuestion, ibColon, -1,
        ibDotStar, ibDot, ibLt, ibGt, ibLe, ibGe, ibBangLt, ibBangGt, ibNe, ibBangEq,
        ibALL, ibAND, ibANY, ibAS, ibASC, ibAVG, ibBETWEEN, ibBLOB, ibBY, ibCAST, ibCHAR, ibCHARACTER, ibCONTAINING,
        ibCOUNT, ibDATE, ibDECIMAL,
        ibDESC, ibDISTINCT, ibDOUBLE, ibESCAPE, ibEXISTS, ibFALSE, ibFIRST, ibFLOAT, ibFOR, ibFROM, ibFULL, ibGROUP,
        ibHAVING, ibIN, ibINDEX,
        ibINNER, ibINTEGER, ibIS, ibJOIN, ibLEFT, ibLIKE, ibMAX, ibMERGE, ibMIN, ibNATIONAL, ibNATURAL, ibNCHAR,
        ibNOT, ibNULL, ibNUMERIC, ibOF,
        ibON, ibOR, ibORDER, ibOUTER, ibPLAN, ibPRECISION, ibRDB_DB_KEY, ibRIGHT, ibSELECT, ibSINGULAR, ibSKIP,
        ibSMALLINT, ibSOME, ibSORT,
        ibSTARTING, ibSUM, ibTIME, ibTIMESTAMP, ibTRANSACTION, ibTRUE, ibUNION, ibUPDATE, ibUSER, ibVARCHAR,
        ibVARYING, ibWHERE, ibWITH,
        // Firebird's words: none of InterBase's productions.
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1};
    return k;
}

// Built from Kinds() on the first call and kept for the life of the program, so the parser can
// hold references to both.
const TGrammarSets& Sets() {
    static const TGrammarSets sets(Kinds(), false);
    return sets;
}

}  // namespace interbase

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// Gives null when the node has no extender or has one of another class, so callers test the result
// before use.
template <class T>
T* ExtenderOf(const TastNode& node) {
    return dynamic_cast<T*>(node.GetExtender());
}

// The tokens that can begin a plan expression. They must stay the same four that RPlanExpression
// offers as alternatives, since RPlanEntry uses this set to choose a nested plan.
const TvtKindSet kPlanKindFirst{ibLParen, ibJOIN, ibMERGE, ibSORT};

}  // namespace

IBParser::IBParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context)
    : TIBFamilyParser(scanner, context, Kinds(), interbase::Sets(), false) {}

void IBParser::RPlan(L& l) {
    Expect(l, ibPLAN);
    RPlanExpression(l);
}

Node IBParser::BPlan() {
    TakeToken(ibPLAN);
    return BPlanExpression();
}

// [ JOIN | MERGE | SORT [ MERGE ] ] '(' PlanEntry { ',' PlanEntry } ')'
void IBParser::RPlanExpression(L& l) {
    // The position of an alternative is the number BPlanExpression switches on, 0 for "(" up to 3
    // for SORT. The first one takes no token, because the "(" belongs to every form and is
    // expected once below.
    Alternatives(l, {{ibLParen, [](L&) {}},
                     {ibJOIN, [this](L& l) { Expect(l, ibJOIN); }},
                     {ibMERGE, [this](L& l) { Expect(l, ibMERGE); }},
                     {ibSORT, [this](L& l) {
                          Expect(l, ibSORT);
                          Option(l, ibMERGE, [this](L& l) { Expect(l, ibMERGE); });
                      }}});
    Expect(l, ibLParen);
    RPlanEntry(l);
    Loop(l, ibComma, [this](L& l) {
        Expect(l, ibComma);
        RPlanEntry(l);
    });
    Expect(l, ibRParen);
}

Node IBParser::BPlanExpression() {
    // For SORT MERGE (A NATURAL, B NATURAL) the alternative is 3, PlanKind becomes pkSort and then
    // pkSortMerge when the option is taken, and the loop runs once to add the second entry.
    auto plan = TastNodeBase::New<TIBSQLPlanExpression>(GetContext());
    switch (TakeAlternative(4)) {
        case 1: TakeToken(ibJOIN); plan->PlanKind = TIBSQLPlanExpression::pkJoin; break;
        case 2: TakeToken(ibMERGE); plan->PlanKind = TIBSQLPlanExpression::pkMerge; break;
        case 3:
            TakeToken(ibSORT);
            plan->PlanKind = TIBSQLPlanExpression::pkSort;
            // Asked only for SORT, the one alternative under which RPlanExpression has an Option.
            // Asking elsewhere would take a choice meant for a later step.
            if (TakeOption()) {
                TakeToken(ibMERGE);
                plan->PlanKind = TIBSQLPlanExpression::pkSortMerge;
            }
            break;
        // Alternative 0, a bare list, keeps the pkList the node starts with.
        default: break;
    }
    TakeToken(ibLParen);
    plan->Add(BPlanEntry());
    while (LoopAgain()) {
        TakeToken(ibComma);
        plan->Add(BPlanEntry());
    }
    TakeToken(ibRParen);
    return plan;
}

// name ( NATURAL | INDEX '(' name { ',' name } ')' | ORDER name ) | PlanExpression
void IBParser::RPlanEntry(L& l) {
    // Two choices are nested here: name or nested plan, then for a name its access. BPlanEntry
    // must ask for them in that order, first out of 2 and then out of 3.
    Alternatives(l, {{S.Name,
                      [this](L& l) {
                          RIdentifier(l);
                          Alternatives(l, {{ibNATURAL, [this](L& l) { Expect(l, ibNATURAL); }},
                                           {ibINDEX,
                                            [this](L& l) {
                                                Expect(l, ibINDEX);
                                                Expect(l, ibLParen);
                                                RIdentifier(l);
                                                Loop(l, ibComma, [this](L& l) {
                                                    Expect(l, ibComma);
                                                    RIdentifier(l);
                                                });
                                                Expect(l, ibRParen);
                                            }},
                                           {ibORDER, [this](L& l) {
                                                Expect(l, ibORDER);
                                                RIdentifier(l);
                                            }}});
                      }},
                     {kPlanKindFirst, [this](L& l) { RPlanExpression(l); }}});
}

Node IBParser::BPlanEntry() {
    if (TakeAlternative(2) == 1) return BPlanExpression();
    auto item = TastNodeBase::New<TIBSQLPlanItem>(GetContext());
    item->PlanSource.Set(BObjectName());
    switch (TakeAlternative(3)) {
        case 0: TakeToken(ibNATURAL); break;
        case 1:
            TakeToken(ibINDEX);
            item->AccessKind = TIBSQLPlanItem::akIndex;
            // The first pass skips LoopAgain, because the first name stands before the Loop in
            // RPlanEntry and has no choice noted for it. For INDEX (I1, I2) the passes take "("
            // with I1 and "," with I2, and then LoopAgain ends the list.
            for (bool first = true; first || LoopAgain(); first = false) {
                TakeToken(first ? ibLParen : ibComma);
                item->Add(BuildIdentifier());
            }
            TakeToken(ibRParen);
            break;
        default:
            TakeToken(ibORDER);
            item->AccessKind = TIBSQLPlanItem::akOrder;
            item->Add(BuildIdentifier());
            break;
    }
    return item;
}

// Takes ownership of all three parts. Without an InterBase extender on the SELECT there is no
// place to keep them, and they are freed on return.
void IBParser::SetSelectParts(TSQLSubQuerySelectExpression& select, Node transaction,
                              std::unique_ptr<TSQLSubQueryFirstSkipClause> firstSkip, Node plan) {
    auto* ext = ExtenderOf<TIBSQLSubQuerySelectExpressionExtender>(select);
    if (!ext) return;
    ext->TransactionName.Set(std::move(transaction));
    ext->FirstSkipClause.Set(std::move(firstSkip));
    // The cast is unchecked and relies on the plan coming from BPlan, which builds this class. A
    // null plan stays null and leaves the clause empty.
    ext->PlanClause.Set(std::unique_ptr<TIBSQLPlanExpression>(static_cast<TIBSQLPlanExpression*>(plan.release())));
}

std::unique_ptr<TastNodeWithList> IBParser::NewForUpdateClause() {
    return TastNodeBase::New<TIBSQLForUpdateClause>(GetContext());
}

// The clause must be one made by NewForUpdateClause, since its class is not checked before the
// cast.
void IBParser::SetForUpdate(TSQLSelectStatement& statement, std::unique_ptr<TastNodeWithList> clause) {
    if (auto* ext = ExtenderOf<TIBSQLSelectStatementExtender>(statement))
        ext->ForUpdateClause.Set(
            std::unique_ptr<TIBSQLForUpdateClause>(static_cast<TIBSQLForUpdateClause*>(clause.release())));
}

Node IBParser::NewContaining(Node value, bool isNot, Node pattern) {
    return interbase::NewPatternPredicate<interbase::TSQLExpressionContaining>(GetContext(), std::move(value), isNot,
                                                                          std::move(pattern));
}

Node IBParser::NewStarting(Node value, bool isNot, bool with, Node prefix) {
    auto node = interbase::NewPatternPredicate<interbase::TSQLExpressionStarting>(GetContext(), std::move(value), isNot,
                                                                             std::move(prefix));
    // Kept so that the predicate is written back with or without WITH, as it was read.
    node->HasWith = with;
    return node;
}
